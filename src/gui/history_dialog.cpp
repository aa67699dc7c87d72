/*
 * Shows one channel's parsed change-log entries in a read-only three-column table, with a kind
 * filter and a count, and reads the log for ShowChannelHistory. HistoryModel owns the entries and
 * keeps a list of indices into them for the rows that pass the filter, so filtering rebuilds only
 * that list and resets the view. The dialog moves the entries into the model and wires the combo
 * box to ApplyFilter, which refilters, refreshes the count label and selects the first row.
 * ShowChannelHistory collects notes about an unreadable, missing or switched-off log, joins them
 * into one note, and runs the dialog modally.
 */
#include "gui/history_dialog.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "core/common/paths.h"

namespace chanspect {

namespace {

QString FromUtf8(std::string_view text) {
  // The view's size is passed explicitly, so the text need not be null-terminated.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The filter's items; index 0 shows every kind.
constexpr LogKind kFilterKinds[] = {LogKind::Opc, LogKind::Dbb, LogKind::ReadBack};

}  // namespace

class HistoryModel : public QAbstractTableModel {
 public:
  explicit HistoryModel(std::vector<HistoryEntry> entries, QObject* parent)
      : QAbstractTableModel(parent), entries_(std::move(entries)) {
    // Starts unfiltered, so every entry is a row before the combo box is wired.
    Filter(std::nullopt);
  }

  void Filter(std::optional<LogKind> kind) {
    // A full reset instead of row insertions and removals, because a new filter may change the row
    // set anywhere.
    beginResetModel();
    rows_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      // An empty optional keeps every entry; rows_ stays in the order of the entries.
      if (!kind || entries_[i].kind == *kind) rows_.push_back(i);
    }
    endResetModel();
  }

  std::size_t total() const { return entries_.size(); }

  int rowCount(const QModelIndex& parent) const override {
    // A flat table: child indices have no rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

  QVariant data(const QModelIndex& index, int role) const override {
    // Tooltips carry the same text as the cell, so a truncated record can be read in full by
    // hovering over it.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // The view row maps through rows_ to its entry, so row 0 of a filtered view is the first entry
    // that matches.
    const HistoryEntry& e = entries_[rows_[static_cast<std::size_t>(index.row())]];
    switch (index.column()) {
      case 0:
        return FromUtf8(e.stamp);
      case 1:
        return FromUtf8(LogKindName(e.kind));
      default:
        // An entry marked undone gets kUndoneNote appended to its text.
        return FromUtf8(e.undone ? e.entry + std::string(kUndoneNote) : e.entry);
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[] = {"Дата и время", "Вид", "Запись"};
    // Only horizontal display headers reach this; section indexes the three headers, matching
    // columnCount.
    return QString::fromUtf8(kHeaders[section]);
  }

 private:
  std::vector<HistoryEntry> entries_;
  std::vector<std::size_t> rows_;
};

HistoryDialog::HistoryDialog(const QString& channel, std::vector<HistoryEntry> entries,
                             const QString& note, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("HistoryDialog"));
  setWindowTitle(QStringLiteral("История канала ") + channel);
  setAccessibleName(windowTitle());
  resize(600, 340);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* kindLabel = new QLabel(QStringLiteral("Показывать:"), this);
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("HistoryKind"));
  kind_->addItem(QStringLiteral("Все записи"));
  for (LogKind kind : kFilterKinds) kind_->addItem(FromUtf8(LogKindName(kind)));
  kind_->setAccessibleName(QStringLiteral("Вид записей"));
  kind_->setToolTip(QStringLiteral("Показывать записи одного вида: OPC, DBB или Сверка"));
  kind_->setAccessibleDescription(kind_->toolTip());
  kindLabel->setBuddy(kind_);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("HistoryCount"));
  count_->setAccessibleName(QStringLiteral("Число записей"));
  top->addWidget(kindLabel);
  top->addWidget(kind_);
  top->addStretch(1);
  top->addWidget(count_);
  layout->addLayout(top);

  if (!note.isEmpty()) {
    auto* noteLabel = new QLabel(note, this);
    noteLabel->setObjectName(QStringLiteral("HistoryNote"));
    noteLabel->setWordWrap(true);
    // Plain text, because the note carries the log file's path.
    noteLabel->setTextFormat(Qt::PlainText);
    noteLabel->setAccessibleName(QStringLiteral("Журнал изменений"));
    noteLabel->setAccessibleDescription(note);
    layout->addWidget(noteLabel);
  }

  // The widest stamp by its length in bytes: one measure, not one per row.
  QString widestStamp = QStringLiteral("00.00.0000 00:00:00");
  // widest starts at 0, so the first non-empty stamp replaces the template; the template stays
  // only when there are no entries or every stamp is empty.
  std::size_t widest = 0;
  for (const HistoryEntry& e : entries) {
    if (e.stamp.size() > widest) {
      widest = e.stamp.size();
      widestStamp = FromUtf8(e.stamp);
    }
  }
  // The entries are moved into the model here, which is why the stamp scan has to come first.
  model_ = new HistoryModel(std::move(entries), this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("HistoryTable"));
  table_->setModel(model_);
  table_->setAccessibleName(QStringLiteral("Записи журнала"));
  table_->setAccessibleDescription(QStringLiteral("Новые сверху"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Fixed row heights and column widths: nothing is measured per row.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Each row is one line of the dialog's font plus 4 pixels.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Both fixed columns get 16 pixels beyond the text used as their widest, and the last column
  // stretches to fill the rest.
  table_->setColumnWidth(0, fontMetrics().horizontalAdvance(widestStamp) + 16);
  table_->setColumnWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("Сверка")) + 16);
  layout->addWidget(table_, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("HistoryClose"));
  close->setAccessibleName(close->text());
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Connected before the first filter, which is applied directly because the combo box stays at
  // index 0 and emits no change.
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
  ApplyFilter();
  table_->setFocus();
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::ApplyFilter() {
  const int index = kind_->currentIndex();
  // Combo index k maps to kFilterKinds[k-1], so index 2 filters by LogKind::Dbb; index 0, or -1
  // with nothing selected, shows all kinds.
  model_->Filter(index <= 0 ? std::nullopt
                            : std::optional<LogKind>(kFilterKinds[static_cast<std::size_t>(index - 1)]));
  // Shows the visible rows against all entries, for example 3 of 12 after filtering.
  const QString text = QStringLiteral("Записей: %1 из %2").arg(model_->rowCount({})).arg(model_->total());
  count_->setText(text);
  count_->setAccessibleDescription(text);
  // An empty result leaves no selection; otherwise the top row is selected so keyboard navigation
  // starts there.
  if (model_->rowCount({}) > 0) table_->selectRow(0);
}

void ShowChannelHistory(QWidget* owner, const std::filesystem::path& logFile,
                        const std::string& channel, const LocaleFormats& formats, bool logOn) {
  // The log is read once; its bytes are parsed for this channel when the dialog is built below.
  const LogFileText log = ReadLogFile(logFile);
  const QString path = FromUtf8(PathToUtf8(logFile));
  QStringList notes;
  // Readability is checked first, so an unreadable log is not also reported as missing.
  if (!log.readable) {
    notes << QStringLiteral("Журнал изменений не прочитан: ") + path;
  } else if (!log.exists) {
    notes << QStringLiteral("Журнал изменений ещё не создан: ") + path;
  }
  // A switched-off log is noted in addition to either case, since older history can still be
  // shown.
  if (!logOn) {
    notes << QStringLiteral("Журнал изменений выключен (Log в настройках не равен 1): "
                            "новые изменения в него не пишутся.");
  }
  // The notes are joined one per line; with no notes the string is empty and the dialog adds no
  // note label.
  HistoryDialog dialog(FromUtf8(channel), ChannelHistory(log.bytes, channel, formats),
                       notes.join(QLatin1Char('\n')), owner);
  // exec blocks until the dialog is closed; the dialog lives on the stack and is destroyed when
  // this function returns.
  dialog.exec();
}

}  // namespace chanspect
