/*
 * Builds a QApplication whose own dialogs, dates and month names are Spanish, and whose event
 * delivery catches any exception a handler lets through. The constructor installs the locale and
 * translators once. notify passes a caught exception to the current Runtime, or to one it builds
 * here and keeps for that purpose.
 */
#include "platform/forms/application.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

#include "platform/forms/qt_dialogs.h"
#include "platform/forms/runtime.h"
#include "platform/forms/spanish.h"

namespace orvo::forms {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Dates, sizes and file types in Qt's own dialogs, and the month names of a
  // date picker's calendar.
  QLocale::setDefault(SpanishLocale());
  installTranslator(new MissingSpanishTexts(this));
  auto* qt = new QTranslator(this);
  spanish_ = qt->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Qt searches the translator installed last first, so qtbase_es answers before
  // MissingSpanishTexts; a failed load leaves spanish_ false and only the fallback installed.
  if (spanish_) installTranslator(qt);
}

Application::~Application() = default;

void Application::OffscreenWithoutDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(name)) return;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool Application::Unseen() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    Runtime* runtime = Runtime::Current();
    if (!runtime) {
      fallbackDialogs_ = std::make_unique<QtDialogs>();
      fallback_ = std::make_unique<Runtime>(*fallbackDialogs_, applicationName().toStdString());
      runtime = fallback_.get();
    }
    runtime->Untrapped(std::current_exception());
    // False tells Qt the event went unhandled.
    return false;
  }
}

}  // namespace orvo::forms
