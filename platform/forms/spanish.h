// Spanish for what Qt itself shows, whatever the machine's locale (the C
// locale of a fresh machine or a service included): the locale the programs
// format with, and the few texts of Qt's own dialogs that its Spanish
// translation lacks.
//
//   QLocale::setDefault(SpanishLocale());
//   app.installTranslator(new MissingSpanishTexts(&app));   // before qtbase_es
#pragma once

#include <QLocale>
#include <QTranslator>

namespace orvo::forms {

// The machine's own locale when it is Spanish, else Spanish (Mexico).
QLocale SpanishLocale();

// Answers only for the texts it knows, so that Qt's translation, installed
// after it and so asked first, keeps every text it has.
class MissingSpanishTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return false; }
};

}  // namespace orvo::forms
