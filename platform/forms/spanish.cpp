#include "platform/forms/spanish.h"

#include <cstring>

namespace orvo::forms {

QLocale SpanishLocale() {
  const QLocale system = QLocale::system();
  if (system.language() == QLocale::Spanish) return system;
  return QLocale(QLocale::Spanish, QLocale::Mexico);
}

QString MissingSpanishTexts::translate(const char* context, const char* sourceText, const char*,
                                       int) const {
  // The type column of the file dialog (Qt 6 moved these texts to a context
  // that its Spanish translation does not cover yet).
  struct Text {
    const char* context;
    const char* source;
    const char* spanish;
  };
  static constexpr Text kTexts[] = {
      {"QAbstractFileIconProvider", "Folder", "Carpeta"},
      {"QAbstractFileIconProvider", "Drive", "Unidad"},
      {"QAbstractFileIconProvider", "Unknown", "Desconocido"},
  };
  if (!context || !sourceText) return {};
  for (const Text& text : kTexts) {
    if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.source) == 0) {
      return QString::fromUtf8(text.spanish);
    }
  }
  return {};
}

}  // namespace orvo::forms
