#pragma once
// The channel's history: its change-log lines, newest first, with a filter
// by kind. A model over the parsed lines, so a long log opens at once.

#include <QDialog>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/locale_formats.h"
#include "core/passport/log_history.h"

class QComboBox;
class QLabel;
class QTableView;

namespace chanspect {

class HistoryModel;

class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // `note` says what is wrong with the log, if anything (missing, unreadable,
  // switched off); empty otherwise.
  HistoryDialog(const QString& channel, std::vector<HistoryEntry> entries, const QString& note,
                QWidget* parent = nullptr);
  ~HistoryDialog() override;

 private:
  void ApplyFilter();

  HistoryModel* model_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLabel* count_ = nullptr;
  QTableView* table_ = nullptr;
};

// Reads the log and shows the history of `channel`, modal over `owner`.
void ShowChannelHistory(QWidget* owner, const std::filesystem::path& logFile,
                        const std::string& channel, const LocaleFormats& formats, bool logOn);

}  // namespace chanspect
