#pragma once
// The passport window: the Qt form behind the PassportView port. Its slots
// only call the core or the handlers that PassportApp wires in.

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/passport/notifier.h"
#include "core/passport/passport_view.h"

class QCheckBox;
class QTabWidget;

namespace chanspect {

class PassportWindow : public QWidget, public PassportView {
  Q_OBJECT

 public:
  explicit PassportWindow(Notifier& notifier, QWidget* parent = nullptr);
  ~PassportWindow() override;

  // The separator the numeric edits accept besides digits and "-".
  void SetDecimalSeparator(const QString& separator);
  QString DecimalSeparator() const { return decimalSeparator_; }

  // The system's caption-text colour (white in the classic scheme): the
  // edits, the period-unit list and the bars behind the channel name, the
  // units and the comment are painted in it, unless the text on them would
  // not stand out (black in current schemes): then in the edit colour.
  void SetCaptionTextColour(const QColor& schemeColour);

  // Handlers of other subsystems, set by the wiring; an empty one does nothing.
  // Each runs through RunGuarded.
  std::function<void()> onRefresh;      // "Обновить"
  std::function<void()> onApplyToServer;    // "Применить (OPC)"
  std::function<void()> onSaveToProject;    // "Сохранить (DBB)"
  std::function<void()> onOpenTrend;      // "~", the trend window
  std::function<void()> onCopyChannel; // copy the channel for another trend
  std::function<void()> onShowAbout;      // "?", the About box
  std::function<void()> onShowHistory;      // the channel's history
  std::function<void()> onCloseQuery;        // every close, before the window goes

  // Whether a step asked the window to close; a start-up that did ends the
  // run even when a later box let the close happen before the window showed.
  bool CloseRequested() const { return closeRequested_; }

  // Runs one event handler; an error that ends it is shown in the standard
  // error box, and the program goes on.
  void RunGuarded(const std::function<void()>& handler);

  // PassportView
  void Show(const Passport& passport) override;
  PassportValues Values() const override;
  void SetWindowPosition(int left, int top) override;
  int WindowLeft() const override;
  int WindowTop() const override;
  void SetWindowEnabled(bool enabled) override;
  void RequestClose() override;

  // The controls by object name (gui/field_controls.h), for the window's
  // own handlers and its tests. Texts are UTF-8.
  // Text of an edit, or caption of a label, button, group box, tab or check box.
  std::string Text(std::string_view control) const;
  void SetText(std::string_view control, std::string_view text);
  // Check boxes. Setting a mask switch runs its handler, like a click.
  bool Checked(std::string_view control) const;
  void SetChecked(std::string_view control, bool checked);
  bool Enabled(std::string_view control) const;
  void SetEnabled(std::string_view control, bool enabled);
  bool Visible(std::string_view control) const;
  void SetVisible(std::string_view control, bool visible);
  // Drop-down list; -1 = no selection.
  int SelectedIndex(std::string_view control) const;
  void SetSelectedIndex(std::string_view control, int index);
  // The three current masks.
  std::uint16_t Mask(MaskKind kind) const;
  void SetMask(MaskKind kind, std::uint16_t value);
  // A marked field is tinted and its note is added to its hint and to what a
  // screen reader reads; an empty note clears that mark.
  void SetFieldMark(std::string_view control, FieldMark mark, std::string_view note);
  std::string FieldMarkNote(std::string_view control, FieldMark mark) const;

  // The mask editors: the 16 bit boxes from the mask; the switch's editor
  // enabled with it; the mask rebuilt from all 16 boxes.
  void ShowMask(MaskKind kind);
  void MaskSwitchChanged(MaskKind kind);
  void RebuildMaskFromBits(MaskKind kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  enum class CharFilter { Numeric, Hex };

  void BuildTopStrip();
  void BuildMainPage(QWidget* page);
  // The second page's limits and masks panels, built the first time the
  // page opens or one of their controls is asked for.
  void BuildPanels();
  void BuildLimitsPanel(QWidget* panel);
  void BuildMaskGroup(QWidget* panel, MaskKind kind, int top);
  void BuildBottomRow();
  void WireHandlers();
  void WireKeys();
  void FitTabs();

  template <class W>
  W* Place(QWidget* parent, const char* name, QRect geometry);
  QWidget* Control(std::string_view name) const;
  bool IsTabPage(const QWidget* widget) const;

  bool HandleKeyPress(QObject* watched, QKeyEvent& key);
  bool Accepts(const QKeyEvent& key, CharFilter filter) const;
  void ToggleWriteButtons();
  void ToggleStartState();
  // What only the project file holds: its switches and bit boxes are bold,
  // in the highlight colour.
  void MarkFileOnly(QCheckBox* box) const;
  void PaintMarks(QWidget* widget);
  // Sets a text only where it differs, so an edit keeps its cursor and a
  // label its description.
  void ShowText(std::string_view control, std::string_view text);
  void ShowPanels(const Passport& passport);
  void ShowMarks(const Passport& passport, bool panels);

  Notifier& notifier_;
  QString decimalSeparator_ = QStringLiteral(".");
  std::array<std::uint16_t, 3> masks_{};
  bool panelsBuilt_ = false;
  // What Show gave the panels while they were not built yet.
  std::optional<Passport> pendingPanels_;
  QColor captionColour_;

  std::map<std::string, QWidget*, std::less<>> controls_;
  QTabWidget* pageControl_ = nullptr;
  QFont normalFont_;
  QFont boldFont_;
  QSet<const QObject*> chordControls_;
  QHash<const QObject*, CharFilter> filteredEdits_;
  QHash<const QObject*, MaskKind> bitBoxes_;
  // A marked field's own look and hint, and its notes by kind.
  struct Marked {
    QPalette palette;
    bool autoFill = false;
    QString hint;
    std::map<FieldMark, QString> notes;
  };
  std::map<QWidget*, Marked> marked_;
  bool forwarding_ = false;
  bool settingByProgram_ = false;  // inside SetChecked
  bool closeRequested_ = false;    // a step asked for the close (RequestClose)
  // onCloseQuery has run since the window was last shown: a close while
  // hidden and a second close of the same showing run it once.
  bool closeHandled_ = false;
};

}  // namespace chanspect
