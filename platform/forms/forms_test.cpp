// Windows on the offscreen platform: boxes through ScriptedDialogs, the
// run-time error boundary, and the real Qt boxes driven by timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/error.h"
#include "platform/forms/application.h"
#include "platform/forms/busy_window.h"
#include "platform/forms/form.h"
#include "platform/forms/qt_dialogs.h"
#include "platform/forms/runtime.h"
#include "platform/forms/scripted_dialogs.h"
#include "platform/forms/stream_dialogs.h"

// Readable failures for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

using orvo::forms::Answer;
using orvo::forms::Buttons;
using orvo::forms::Form;
using orvo::forms::Icon;
using orvo::forms::Picture;
using orvo::forms::QtDialogs;
using orvo::forms::Runtime;
using Shown = orvo::forms::ScriptedDialogs::Shown;

// A window shaped like the system's: a send button that asks, a button whose
// handler fails with whatever the test puts in `failure`, a status label and
// a picture that closes the window.
class TestWindow : public Form {
 public:
  // Each control is made and named through Control, wired with OnClick, then found again by name
  // to be placed so none overlaps another in the 200 by 140 window.
  TestWindow(orvo::forms::Dialogs& dialogs, Runtime& runtime) : Form(dialogs, runtime) {
    setWindowTitle("Ventana de prueba");
    OnClick(Control<QPushButton>("Command2", "Enviar Archivo a BD"), &TestWindow::Command2_Click);
    OnClick(Control<QPushButton>("Command3", "Fallar"), &TestWindow::Command3_Click);
    OnClick(Control<Picture>("Image3"), &TestWindow::Image3_Click);
    // No handler: Command2_Click writes its answer here.
    Control<QLabel>("Label1");
    Find<QPushButton>("Command3")->move(0, 40);
    Find<Picture>("Image3")->setGeometry(0, 80, 40, 40);
    resize(200, 140);
  }

  // Asks through the dialogs the Form was given, so a test's ScriptedDialogs chooses the answer;
  // any answer but Yes shows No.
  void Command2_Click() {
    Answer a = dialogs().MsgBox("¿Enviar el archivo?", Buttons::YesNo, Icon::Question, "");
    Find<QLabel>("Label1")->setText(a == Answer::Yes ? "Sí" : "No");
  }
  // When failure throws, the next line never runs, which lets a test see that the handler stopped
  // at the throw.
  void Command3_Click() {
    failure();
    reachedAfterFailure = true;
  }
  // Unloading from the window's own handler; the first test expects it hidden and Unloaded() true
  // afterwards.
  void Image3_Click() { Unload(); }

  // Both do nothing by default, so a Program that sets neither opens and clicks without error.
  std::function<void()> failure = [] {};
  std::function<void()> load = [] {};
  bool reachedAfterFailure = false;

 protected:
  // Runs during Open; the load test uses it to end the program, unload the window or throw before
  // the window is shown.
  void Form_Load() override { load(); }
};

// A program's window with its boxes scripted and its end recorded.
struct Program {
  // Member order matters: each later member is built from the earlier ones, so boxes comes before
  // runtime and runtime before window, and they are destroyed in reverse.
  orvo::forms::ScriptedDialogs boxes;
  std::vector<int> ends;
  // Every status the runtime ends with is pushed onto ends, so a test can check that it ended once
  // and with which status.
  Runtime runtime{boxes, "pollimport", [this](int status) { ends.push_back(status); }};
  TestWindow window{boxes, runtime};
};

// QTest delivers the press and release at once through QApplication::notify, so the control's
// handler has run before Click returns.
void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

TEST(Form, OpensShowsControlsAndClosesThroughItsPicture) {
  Program p;
  ASSERT_TRUE(p.window.Open());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
  EXPECT_TRUE(p.window.isVisible());
  EXPECT_EQ(p.window.Find<QPushButton>("Command2")->text(), "Enviar Archivo a BD");
  EXPECT_NE(p.window.Find<QLabel>("Label1"), nullptr);
  // Find gives null for a name no control has.
  EXPECT_EQ(p.window.Find<QLabel>("NoSuchControl"), nullptr);

  // Find without a type gives a plain widget, enough for Click.
  Click(p.window.Find("Image3"));
  EXPECT_TRUE(p.window.Unloaded());
  EXPECT_FALSE(p.window.isVisible());
  // Closing through the picture asks nothing.
  EXPECT_TRUE(p.boxes.shown.empty());
  EXPECT_TRUE(p.ends.empty());  // closing the last window ends the event loop, not the runtime
}

TEST(Form, ClickedButtonShowsItsBoxAndActsOnTheAnswer) {
  Program p;
  ASSERT_TRUE(p.window.Open());
  // One answer queued; the box shown next takes it.
  p.boxes.Answer(Answer::No);
  Click(p.window.Find("Command2"));
  ASSERT_EQ(p.boxes.shown.size(), 1u);
  const Shown& box = p.boxes.shown[0];
  EXPECT_EQ(box.kind, Shown::Message);
  EXPECT_EQ(box.text, "¿Enviar el archivo?");
  // The empty title passed by Command2_Click comes through as it is.
  EXPECT_EQ(box.title, "");
  EXPECT_EQ(box.icon, Icon::Question);
  EXPECT_EQ(box.buttons, Buttons::YesNo);
  EXPECT_EQ(p.window.Find<QLabel>("Label1")->text(), "No");

  Click(p.window.Find("Command2"));  // queue empty: the first button, Yes
  EXPECT_EQ(p.window.Find<QLabel>("Label1")->text(), "Sí");
  EXPECT_EQ(p.boxes.shown.size(), 2u);
  EXPECT_TRUE(p.ends.empty());
}

TEST(Runtime, UntrappedErrorShowsOneBoxAndEndsTheProgram) {
  Program p;
  ASSERT_TRUE(p.window.Open());
  // A RuntimeError thrown from a clicked handler, with its own number and description.
  p.window.failure = [] { throw orvo::RuntimeError(3024, "No se pudo encontrar el archivo"); };
  Click(p.window.Find("Command3"));

  ASSERT_EQ(p.boxes.shown.size(), 1u);
  const Shown& box = p.boxes.shown[0];
  // The runtime's sentence with the number in quotes, a blank line, then the description; the
  // title is the name the Runtime was built with.
  EXPECT_EQ(box.text,
            "Se ha producido el error '3024' en tiempo de ejecución:\n\n"
            "No se pudo encontrar el archivo");
  EXPECT_EQ(box.title, "pollimport");
  EXPECT_EQ(box.icon, Icon::Critical);
  EXPECT_EQ(box.buttons, Buttons::Ok);
  // The throw stopped the handler before its last line.
  EXPECT_FALSE(p.window.reachedAfterFailure);
  // An untrapped error ends the program once, with status 1.
  EXPECT_EQ(p.ends, std::vector<int>{1});
  EXPECT_TRUE(p.runtime.Ended());
  EXPECT_EQ(p.runtime.Status(), 1);

  // Events still queued when the program ended run no handler.
  Click(p.window.Find("Command2"));
  // Command3 would throw again if its handler ran; the unchanged box count and ends show it did
  // not.
  Click(p.window.Find("Command3"));
  EXPECT_EQ(p.boxes.shown.size(), 1u);
  EXPECT_EQ(p.ends, std::vector<int>{1});
}

TEST(Runtime, OtherExceptionsBecomePlatformErrors) {
  struct Case {
    const char* name;
    std::function<void()> failure;
    const char* number;
  };
  // Anything but a RuntimeError gets a number of the platform's own: the cases expect 5 for
  // std::out_of_range and for a thrown int, and 7 for std::bad_alloc, while a RuntimeError keeps
  // its number even when it is 0.
  const Case cases[] = {
      {"out_of_range", [] { throw std::out_of_range("stoi"); }, "'5'"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "'7'"},
      {"not an exception", [] { throw 42; }, "'5'"},
      {"number 0", [] { throw orvo::RuntimeError(0, ""); }, "'0'"},
  };
  // Each case gets a fresh Program, since the first untrapped error ends a runtime and later
  // clicks would run nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    ASSERT_TRUE(p.window.Open());
    p.window.failure = c.failure;
    Click(p.window.Find("Command3"));
    ASSERT_EQ(p.boxes.shown.size(), 1u);
    // The quoted number may appear anywhere in the text; on failure the whole text is printed.
    EXPECT_NE(p.boxes.shown[0].text.find(c.number), std::string::npos) << p.boxes.shown[0].text;
    EXPECT_EQ(p.boxes.shown[0].icon, Icon::Critical);
    EXPECT_EQ(p.ends, std::vector<int>{1});
  }
}

TEST(Runtime, HandlerCalledDirectlyLetsTheErrorReachTheCaller) {
  Program p;
  p.window.failure = [] { throw orvo::RuntimeError(53, "No se encontró el archivo"); };
  try {
    // Called as a plain member, not through the click wiring, so nothing of the runtime stands
    // between the throw and the test: no box and no end.
    p.window.Command3_Click();
    FAIL() << "no error";
  } catch (const orvo::RuntimeError& e) {
    EXPECT_EQ(e.number, 53);
  }
  EXPECT_TRUE(p.boxes.shown.empty());
  EXPECT_FALSE(p.runtime.Ended());
}

TEST(Runtime, ExplicitEndCountsOnce) {
  Program p;
  // Guard returns true for a body it ran, and End without a status ends with 0.
  EXPECT_TRUE(p.runtime.Guard([&] { p.runtime.End(); }));
  // A second End with another status changes nothing: ends stays {0} and Status stays 0.
  p.runtime.End(4);
  EXPECT_EQ(p.ends, std::vector<int>{0});
  EXPECT_EQ(p.runtime.Status(), 0);
  bool ran = false;
  // Once the runtime has ended, Guard runs nothing and returns false.
  EXPECT_FALSE(p.runtime.Guard([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(p.boxes.shown.empty());
}

TEST(Form, LoadThatEndsOrUnloadsLeavesTheWindowHidden) {
  {
    Program p;  // a refused start: the load shows its message and ends the program
    // The load shows its own box and ends the program before the window appears.
    p.window.load = [&] {
      p.boxes.MsgBox("Este Modulo solo se ejecuta desde Orvo Rivuvurazozer", Buttons::Ok,
                     Icon::Exclamation, "Orvo");
      p.runtime.End();
    };
    // Open gives false whenever the load ended the program, unloaded the window or threw.
    EXPECT_FALSE(p.window.Open());
    EXPECT_FALSE(p.window.isVisible());
    EXPECT_EQ(p.ends, std::vector<int>{0});
  }
  {
    Program p;
    // Unloading from the load hides the window without ending the runtime.
    p.window.load = [&] { p.window.Unload(); };
    EXPECT_FALSE(p.window.Open());
    EXPECT_FALSE(p.window.isVisible());
    EXPECT_TRUE(p.ends.empty());
  }
  {
    Program p;
    // A throw from the load is untrapped like a click's: one box and status 1.
    p.window.load = [] { throw orvo::RuntimeError(3044, "La ruta no es válida"); };
    EXPECT_FALSE(p.window.Open());
    EXPECT_FALSE(p.window.isVisible());
    ASSERT_EQ(p.boxes.shown.size(), 1u);
    EXPECT_EQ(p.ends, std::vector<int>{1});
  }
}

// The whole road of a program: its event loop runs, a click fails, and the
// default end makes exec() return the non-zero status.
TEST(Runtime, DefaultEndLeavesTheEventLoopWithTheStatus) {
  orvo::forms::ScriptedDialogs boxes;
  // No end callback is given, so the runtime's default end is what stops exec.
  Runtime runtime(boxes, "Snapload");
  TestWindow window(boxes, runtime);
  window.failure = [] { throw orvo::RuntimeError(70, "Permiso denegado"); };
  ASSERT_TRUE(window.Open());
  // Posted with a zero delay so the click happens inside the event loop that exec runs.
  QTimer::singleShot(0, &window, [&] { Click(window.Find("Command3")); });
  QTimer hung;  // a loop that does not end fails the test instead of hanging it
  hung.setSingleShot(true);
  // 99 differs from the expected 1, so a hang shows as a failed expectation.
  QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  hung.start(5000);
  EXPECT_EQ(QApplication::exec(), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Snapload");
}

TEST(ScriptedDialogs, EmptyQueueAnswersTheFirstButton) {
  // For each button set, the answer given when nothing is queued is its first button.
  const std::pair<Buttons, Answer> cases[] = {
      {Buttons::Ok, Answer::Ok},          {Buttons::OkCancel, Answer::Ok},
      {Buttons::YesNo, Answer::Yes},      {Buttons::YesNoCancel, Answer::Yes},
      {Buttons::RetryCancel, Answer::Retry},
  };
  orvo::forms::ScriptedDialogs boxes;
  // Five message boxes, recorded as shown entries 0 to 4.
  for (auto [buttons, first] : cases) EXPECT_EQ(boxes.MsgBox("x", buttons, Icon::None, ""), first);
  // With nothing queued, an input box and a file box give nothing, as if cancelled; they become
  // entries 5 and 6.
  EXPECT_EQ(boxes.InputBox("Please Enter The Password!", "Snapload", "abc"), std::nullopt);
  EXPECT_EQ(boxes.OpenFile("Seleccione el archivo a extraer", "", ""), std::nullopt);
  ASSERT_EQ(boxes.shown.size(), 7u);
  EXPECT_EQ(boxes.shown[5].kind, Shown::Input);
  EXPECT_EQ(boxes.shown[5].text, "Please Enter The Password!");
  EXPECT_EQ(boxes.shown[5].defaultText, "abc");
  EXPECT_EQ(boxes.shown[6].kind, Shown::File);
  EXPECT_EQ(boxes.shown[6].title, "Seleccione el archivo a extraer");
  EXPECT_EQ(boxes.shown[6].filter, "");
  EXPECT_EQ(boxes.shown[6].startFolder, "");
}

TEST(ScriptedDialogs, AnswersInQueueOrderPerKind) {
  orvo::forms::ScriptedDialogs boxes;
  // Answers, inputs and files wait in separate queues: each box takes the oldest entry of its own
  // kind, whatever order the kinds were queued in, and Pending counts all five.
  boxes.Answer(Answer::Cancel);
  boxes.Answer(Answer::No);
  boxes.Input("secreta");
  // A scripted nullopt stands for an input box closed with Cancel.
  boxes.Input(std::nullopt);
  boxes.File("/tmp/c/poleo.dat");
  EXPECT_EQ(boxes.Pending(), 5u);
  // Asked first, the file box still takes the only file entry; the message box after it takes
  // Cancel, the oldest answer.
  EXPECT_EQ(boxes.OpenFile("t", "", ""), "/tmp/c/poleo.dat");
  EXPECT_EQ(boxes.MsgBox("a", Buttons::YesNoCancel, Icon::Exclamation, "t"), Answer::Cancel);
  EXPECT_EQ(boxes.InputBox("p", "t", ""), "secreta");
  EXPECT_EQ(boxes.MsgBox("b", Buttons::YesNo, Icon::None, "t"), Answer::No);
  EXPECT_EQ(boxes.InputBox("p", "t", ""), std::nullopt);
  EXPECT_EQ(boxes.Pending(), 0u);
}

TEST(ScriptedDialogs, AnswerTheBoxDoesNotOfferIsAScriptFault) {
  orvo::forms::ScriptedDialogs boxes;
  // Yes is queued for a box that only has Ok, so MsgBox throws std::logic_error instead of
  // returning an answer the box has no button for.
  boxes.Answer(Answer::Yes);
  EXPECT_THROW(boxes.MsgBox("Se terminó de cargar con éxito", Buttons::Ok, Icon::None, ""),
               std::logic_error);
}

// Nobody to answer: each box is one line of text, and a question is answered
// as a box closed without a choice, so nothing is done that nobody agreed to.
TEST(StreamDialogs, WritesEachBoxAndNeverAgrees) {
  // Ok alone is answered Ok, YesNo gets No, and every set with Cancel gets Cancel.
  const std::pair<Buttons, Answer> cases[] = {
      {Buttons::Ok, Answer::Ok},          {Buttons::OkCancel, Answer::Cancel},
      {Buttons::YesNo, Answer::No},       {Buttons::YesNoCancel, Answer::Cancel},
      {Buttons::RetryCancel, Answer::Cancel},
  };
  std::ostringstream out;
  // Each line starts with the name given here, not the box's title, so Orvo and Snapload never
  // appear in the expected text.
  orvo::forms::StreamDialogs boxes(out, "Snapmake");
  for (auto [buttons, answer] : cases) EXPECT_EQ(boxes.MsgBox("¿Borrar?", buttons, Icon::Question, "Orvo"), answer);
  EXPECT_EQ(boxes.InputBox("Please Enter The Password!", "Snapload", "abc"), std::nullopt);
  EXPECT_EQ(boxes.OpenFile("Seleccione el archivo a extraer", "", ""), std::nullopt);
  std::string expected;
  // One line per message box, five in all.
  for (int i = 0; i < 5; ++i) expected += "Snapmake: ¿Borrar?\n";
  expected += "Snapmake: Please Enter The Password!\nSnapmake: Seleccione el archivo a extraer\n";
  EXPECT_EQ(out.str(), expected);
}

// Qt's real boxes on the offscreen platform. A timer stands in for the user:
// it waits for the modal box, lets the test look at it and close it, and
// closes it itself if the test's look failed before that.
void WhenModal(std::function<void(QWidget*)> act) {
  // Parented to qApp so it outlives the caller's scope; it removes itself with deleteLater once
  // done.
  auto* timer = new QTimer(qApp);
  // Polls every 10 ms, up to 500 tries, about five seconds, for a visible modal widget.
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries = 0]() mutable {
    // QPointer turns null if act closes and deletes the box, so the checks after act never touch a
    // destroyed widget.
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if ((modal == nullptr || !modal->isVisible()) && ++tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (modal == nullptr) {
      ADD_FAILURE() << "no modal box appeared";
      return;
    }
    // The timer fires inside the box's own event loop, so the caller's dialog call returns only
    // after the box has closed.
    act(modal);
    // A failed ASSERT inside act returns from the lambda early, leaving the box open; rejecting it
    // lets the dialog call return and the test end.
    if (modal != nullptr && modal->isVisible()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal.data())) dialog->reject();
    }
  });
  timer->start();
}

TEST(QtDialogs, MessageBoxShowsTextTitleIconAndButtons) {
  QtDialogs dialogs;
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // Set up before MsgBox, because MsgBox blocks until the box closes.
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = box->standardButtons();
    box->button(QMessageBox::No)->click();
  });
  // Exclamation is expected to show as Qt's Warning icon.
  EXPECT_EQ(dialogs.MsgBox("Overwrite <a.txt>?", Buttons::YesNoCancel, Icon::Exclamation,
                           "VBUnZip32 - File Already Exists!"),
            Answer::No);
  EXPECT_EQ(text, "Overwrite <a.txt>?");
  EXPECT_EQ(title, "VBUnZip32 - File Already Exists!");
  EXPECT_EQ(icon, QMessageBox::Warning);
  // toInt compares the two flag sets as plain numbers.
  EXPECT_EQ(buttons.toInt(), (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel).toInt());
}

// Qt's own buttons speak Spanish whatever the locale.
TEST(QtDialogs, QtsOwnButtonsAreInSpanish) {
  // qApp is the Application made in main; false here means qtbase_es was not found, and every
  // check after it would fail.
  ASSERT_TRUE(static_cast<orvo::forms::Application*>(qApp)->SpanishLoaded());
  QtDialogs dialogs;
  QStringList texts;
  WhenModal([&](QWidget* modal) {
    for (auto* b : modal->findChildren<QAbstractButton*>()) texts << b->text();
    static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
  });
  dialogs.MsgBox("¿Enviar el archivo?", Buttons::YesNo, Icon::Question, "");
  EXPECT_TRUE(texts.contains("&Sí")) << texts.join(", ").toStdString();
  EXPECT_TRUE(texts.contains("&No")) << texts.join(", ").toStdString();

  QTemporaryDir folder;
  QStringList fileTexts;
  // Nothing is clicked: WhenModal rejects the file dialog, still open after the look.
  WhenModal([&](QWidget* modal) {
    for (auto* b : modal->findChildren<QAbstractButton*>()) fileTexts << b->text();
    for (auto* l : modal->findChildren<QLabel*>()) fileTexts << l->text();
  });
  // Qt's own file dialog is used instead of the desktop's, so its buttons and labels are Qt's
  // translated texts.
  dialogs.OpenFile("Seleccione el archivo", "Texto|*.txt", folder.path().toStdString());
  EXPECT_TRUE(fileTexts.contains("&Abrir")) << fileTexts.join(", ").toStdString();
  EXPECT_TRUE(fileTexts.contains("Cancelar")) << fileTexts.join(", ").toStdString();
  // Cancel must be absent too, so an untranslated button cannot pass beside a translated one.
  EXPECT_FALSE(fileTexts.contains("Cancel")) << fileTexts.join(", ").toStdString();
}

// What a slot throws outside the runtime's handlers stops at the application
// object: one box, and the loop ends with the same status as Guard's.
TEST(Application, ATimerLambdaThatThrowsEndsTheProgramWithOneBox) {
  orvo::forms::ScriptedDialogs boxes;
  Runtime runtime(boxes, "Relevo");
  // Neither lambda is wrapped by the runtime, so their exceptions leave QApplication::notify and
  // reach the Application.
  QTimer::singleShot(0, [] { throw orvo::RuntimeError(3022, "Valor duplicado"); });
  QTimer::singleShot(0, [] { throw std::runtime_error("second"); });  // after the end: no second box
  QTimer hung;
  hung.setSingleShot(true);
  QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  hung.start(5000);
  EXPECT_EQ(QApplication::exec(), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Relevo");
  // The expected text is built with Runtime::ErrorText from the same number and description.
  EXPECT_EQ(boxes.shown[0].text, Runtime::ErrorText(3022, "Valor duplicado"));
  EXPECT_EQ(boxes.shown[0].icon, Icon::Critical);
}

// Qt's widget code is built without exception support: what it allocated for
// a click is not freed when an exception passes through it. The boundary ends
// the program right after, so the leak is accepted there, and only there.
struct QtUnwindLeaksAccepted {
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer ignores what is allocated while it is disabled; without address sanitizing the
  // struct is empty and does nothing.
  QtUnwindLeaksAccepted() { __lsan_disable(); }
  ~QtUnwindLeaksAccepted() { __lsan_enable(); }
#endif
};

TEST(Application, AWidgetSignalConnectedDirectlyThatThrowsReachesTheBoundary) {
  [[maybe_unused]] QtUnwindLeaksAccepted accepted;  // first made, last gone: covers the button's whole life
  orvo::forms::ScriptedDialogs boxes;
  std::vector<int> ends;
  Runtime runtime(boxes, "Strayfix", [&](int status) { ends.push_back(status); });
  QTemporaryDir folder;
  const std::string file = folder.filePath("archivo").toStdString();
  // A plain file stands where create_directories needs a folder, so the call fails and its
  // exception leaves the handler.
  QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
  QPushButton button("Depurar");
  // Connected straight to clicked, with no Form or Runtime around the handler, so the
  // std::filesystem_error reaches Application::notify.
  QObject::connect(&button, &QPushButton::clicked, [&] {
    std::filesystem::create_directories(file + "/sub");  // std::filesystem's own error, in English
  });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(ends, std::vector<int>{1});
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The box shows the number 76 and the failed path, but not std::filesystem's English message.
  EXPECT_NE(boxes.shown[0].text.find("'76'"), std::string::npos) << boxes.shown[0].text;
  EXPECT_NE(boxes.shown[0].text.find(file + "/sub"), std::string::npos) << boxes.shown[0].text;
  EXPECT_EQ(boxes.shown[0].text.find("Not a directory"), std::string::npos) << boxes.shown[0].text;
}

TEST(QtDialogs, MessageBoxWithEmptyTitleShowsNoProgramName) {
  QtDialogs dialogs;
  // Starts as "unset" so a title that was never read fails the check.
  QString title = "unset";
  WhenModal([&](QWidget* modal) {
    title = modal->windowTitle();
    static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.MsgBox("Se terminó de cargar con éxito", Buttons::Ok, Icon::None, ""),
            Answer::Ok);
  // Trimmed, since an empty title reaches Qt as one blank.
  EXPECT_EQ(title.trimmed(), "");
}

TEST(QtDialogs, InputBoxGivesTheTextOrNothingOnCancel) {
  QtDialogs dialogs;
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->labelText(), "Please Enter The Password!");
    EXPECT_EQ(box->textValue(), "anterior");
    // Replaces the default text before accepting, so the returned text is the typed one and not
    // the default.
    box->setTextValue("contraseña");
    box->accept();
  });
  EXPECT_EQ(dialogs.InputBox("Please Enter The Password!", "Snapload", "anterior"), "contraseña");

  WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  // A rejected input box gives nothing, not an empty string.
  EXPECT_EQ(dialogs.InputBox("Please Enter The Password!", "Snapload", ""), std::nullopt);
}

TEST(QtDialogs, FileDialogGivesTheChosenPath) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("poleo.dat");
  {
    // The scope closes the file before the dialog reads the folder.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QtDialogs dialogs;
  QString title;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    // Typed as a user would: selectFile() races the dialog's folder reading.
    auto* name = box->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(file);
    static_cast<QDialog*>(box)->accept();  // QFileDialog's own accept() checks the file
  });
  // The start folder is the temporary folder, so the typed full path names a file that exists.
  EXPECT_EQ(dialogs.OpenFile("Seleccione el archivo a extraer", "", folder.path().toStdString()),
            file.toStdString());
  EXPECT_EQ(title, "Seleccione el archivo a extraer");

  WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  // A rejected file dialog gives nothing.
  EXPECT_EQ(dialogs.OpenFile("Seleccione el archivo a extraer", "", ""), std::nullopt);
}

// The test program runs under the C locale (see main), as on a fresh machine
// or under a service: the file dialog's list still says its types, dates and
// headers in Spanish, and shows every header whole.
TEST(QtDialogs, FileDialogListsTypesAndDatesInSpanishUnderTheCLocale) {
  // main sets LC_ALL to C before the Application is made, so the system locale here is C.
  ASSERT_EQ(QLocale::system().name(), "C");
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkdir("Respaldos"));
  const QString file = folder.filePath("poleo.txt");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("2010 05 03,00125,07:58:10\n");
  }
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A fixed modification time makes the date text exact: 3 May 2010 at 07:58 must read
    // 03/05/2010 07:58.
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2010, 5, 3), QTime(7, 58)), QFileDevice::FileModificationTime));
  }
  QtDialogs dialogs;
  QStringList headers;
  std::map<QString, std::pair<QString, QString>> rows;  // name -> type, date
  bool headersWhole = false, typesWhole = false;
  WhenModal([&](QWidget* modal) {
    // treeView is the list inside Qt's own file dialog.
    auto* list = modal->findChild<QTreeView*>("treeView");
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* model = list->model();
    // The folder is read, and the types found, by a thread of Qt's own.
    const auto row = [&](const QString& name) {
      // Finds a row by its name in column 0 under the list's root; -1 when it is not listed.
      for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
        if (model->index(r, 0, list->rootIndex()).data().toString() == name) return r;
      }
      return -1;
    };
    // Waits until both entries are listed and the text file's type column is filled; if the wait
    // times out, the ASSERT ends the look.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const int r = row("poleo.txt");
      return row("Respaldos") >= 0 && r >= 0 && !model->index(r, 2, list->rootIndex()).data().toString().isEmpty();
    }));
    for (const QString& name : {QString("Respaldos"), QString("poleo.txt")}) {
      const int r = row(name);
      // Column 2 holds the type, column 3 the date.
      rows[name] = {model->index(r, 2, list->rootIndex()).data().toString(),
                    model->index(r, 3, list->rootIndex()).data().toString()};
    }
    QHeaderView* header = list->header();
    // The type column must be at least as wide as its widest entry needs.
    typesWhole = header->sectionSize(2) >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(2);
    headersWhole = true;
    for (int c = 0; c < header->count(); ++c) {
      headers << model->headerData(c, Qt::Horizontal).toString();
      // A header counts as whole when its section is at least its hint wide and ends inside the
      // viewport.
      headersWhole = headersWhole && header->sectionSize(c) >= header->sectionSizeHint(c) &&
                     header->sectionViewportPosition(c) + header->sectionSize(c) <= list->viewport()->width();
    }
  });
  // No file is chosen: WhenModal rejects the dialog after the look.
  dialogs.OpenFile("Seleccione el archivo a extraer", "", folder.path().toStdString());
  EXPECT_EQ(headers, QStringList({"Nombre", "Tamaño", "Tipo", "Última modificación"}));
  EXPECT_TRUE(headersWhole) << "a column is narrower than its header, or out of sight";
  EXPECT_TRUE(typesWhole) << "the type column cuts a type short";
  EXPECT_EQ(rows["Respaldos"].first, "Carpeta");
  EXPECT_EQ(rows["poleo.txt"].first, "documento de texto sencillo");
  EXPECT_EQ(rows["poleo.txt"].second, "03/05/2010 07:58");
}

TEST(QtDialogs, FilterInTheSystemsFormBecomesQtsForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Archivos de poleo|*.dat", "Archivos de poleo (*.dat)"},
      {"Texto (*.txt)|*.txt|Todos|*.*", "Texto (*.txt);;Todos (*.*)"},
      {"Datos|*.dat;*.txt", "Datos (*.dat *.txt)"},
      {"Imágenes (*.png)", "Imágenes (*.png)"},  // already Qt's form
  };
  // The system's form alternates descriptions and patterns with '|' and separates patterns with
  // ';'; Qt's form puts them in parentheses, separated by blanks, with ';;' between entries.
  // "Texto (*.txt)|*.txt" keeps its description unchanged, because it already ends with its
  // patterns.
  for (auto [system, qt] : cases) EXPECT_EQ(QtDialogs::QtFilter(system), QString(qt)) << system;
}

// Every way out of a busy handler gives the window back once: the end of the
// guard, an exception through it, and an early release before either.
TEST(BusyWindow, GivesTheWindowBackOnEveryWayOut) {
  enum class Way { End, Exception, EarlyRelease };
  for (Way way : {Way::End, Way::Exception, Way::EarlyRelease}) {
    SCOPED_TRACE(static_cast<int>(way));
    // A fresh window for each way, so one way's leftovers cannot hide another's.
    QWidget window;
    auto* action = new QPushButton("Procesar", &window);
    auto* notice = new QLabel("Espere por favor ...", &window);
    notice->hide();
    bool busy = false;
    // Checks that everything the guard changed is back: flag false, button enabled, notice hidden
    // and no override cursor.
    const auto given = [&] {
      EXPECT_FALSE(busy);
      EXPECT_TRUE(action->isEnabled());
      EXPECT_TRUE(notice->isHidden());
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    };
    try {
      orvo::forms::BusyWindow guard({.flag = &busy, .disable = {action}, .show = {notice}, .waitCursor = true,
                                     .events = orvo::forms::Busy::Events::ExceptUserInput});
      EXPECT_TRUE(busy);
      EXPECT_FALSE(action->isEnabled());
      EXPECT_FALSE(notice->isHidden());
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      if (way == Way::EarlyRelease) {
        // Released before the end of the scope; the check after the scope then shows that leaving
        // it changes nothing more.
        guard.Release();
        given();
      }
      // The guard's destructor runs during unwinding, before the catch.
      if (way == Way::Exception) throw std::runtime_error("falla de prueba");
    } catch (const std::runtime_error&) {
    }
    given();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen only when the caller chose no platform, so a run can still be watched on a real
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The locale of a fresh machine or a service, whatever the caller's: the
  // programs speak Spanish without the machine's help.
  qputenv("LC_ALL", "C");
  // Made after both variables are set, since Qt picks its platform when the application is made,
  // and before the tests, which all need it.
  orvo::forms::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
