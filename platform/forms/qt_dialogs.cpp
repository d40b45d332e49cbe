#include "platform/forms/qt_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace orvo::forms {
namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The platform puts the program's name into a title bar left empty; one blank
// keeps the bar looking as empty as the system's.
QString Title(std::string_view title) { return title.empty() ? QStringLiteral(" ") : Utf8(title); }

QMessageBox::Icon QtIcon(Icon icon) {
  switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::StandardButton QtButton(Answer answer) {
  switch (answer) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
  }
  return QMessageBox::Ok;
}

// The file dialog's list as the programs show it: Qt's file model writes its
// dates in the machine's locale (English under the C locale of a fresh
// machine), so the date column is written here in Spanish, day first.
class SpanishDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.column() == kDateColumn) {
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        const QDateTime when = files->lastModified(mapToSource(index));
        if (when.isValid()) return QLocale().toString(when, QStringLiteral("dd/MM/yyyy HH:mm"));
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Qt sizes the list's columns for English headers and types: "Última
// modificación" would be cut off, and a text file's type ("documento de texto
// sencillo") cut to a few letters. Every column gets at least its header's
// width, the type column room for that type, and the dialog grows to show
// them all.
void FitColumns(QFileDialog& box) {
  constexpr int kTypeColumn = 2;
  auto* list = box.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!list) return;
  QHeaderView* header = list->header();
  const int typeWidth = list->fontMetrics().horizontalAdvance(QStringLiteral("documento de texto sencillo")) +
                        2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
  int grown = 0;
  for (int column = 0; column < header->count(); ++column) {
    int wanted = header->sectionSizeHint(column);
    if (column == kTypeColumn) wanted = std::max(wanted, typeWidth);
    if (header->sectionSize(column) < wanted) {
      grown += wanted - header->sectionSize(column);
      header->resizeSection(column, wanted);
    }
  }
  box.resize(box.sizeHint().expandedTo(box.size()) + QSize(grown, 0));
}

}  // namespace

Answer QtDialogs::MsgBox(std::string_view text, Buttons buttons, Icon icon,
                         std::string_view title) {
  QMessageBox box(QtIcon(icon), Title(title), Utf8(text), QtButtons(buttons), parent_.data());
  // The programs' texts are plain: a '<' in a file name must not turn into markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QtButton(FirstButton(buttons)));
  const int chosen = box.exec();
  for (Answer answer : {Answer::Ok, Answer::Cancel, Answer::Yes, Answer::No, Answer::Retry}) {
    if (Offers(buttons, answer) && chosen == QtButton(answer)) return answer;
  }
  return Dismissed(buttons);
}

std::optional<std::string> QtDialogs::InputBox(std::string_view prompt, std::string_view title,
                                               std::string_view defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_.data(), Title(title), Utf8(prompt),
                                             QLineEdit::Normal, Utf8(defaultText), &ok);
  if (!ok) return std::nullopt;
  return text.toStdString();
}

std::optional<std::string> QtDialogs::OpenFile(std::string_view title, std::string_view filter,
                                               std::string_view startFolder) {
  QFileDialog box(parent_.data(), Title(title), Utf8(startFolder), QtFilter(filter));
  // A desktop's own dialog would speak the machine's language, not the programs'.
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setProxyModel(new SpanishDates(&box));
  FitColumns(box);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

QString QtDialogs::QtFilter(std::string_view filter) {
  const QString text = Utf8(filter);
  if (!text.contains(u'|')) return text;
  const QStringList parts = text.split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Qt reads the patterns from the entry's last parentheses, blank-separated;
    // the system separated them with ';'.
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    const QString own = QStringLiteral(" (") + patterns.trimmed() + u')';
    entries << (parts[i].endsWith(own.mid(1)) ? parts[i] : parts[i] + own);
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace orvo::forms
