#pragma once
// The "Common Utility Setting" overlay: the instrument's LCD and buzzer
// settings, read when the overlay opens and written back on Ok.

#include "common/Dialogs.h"
#include "common/FormState.h"
#include "link/CommandChannel.h"
#include "link/UtilitySettings.h"
#include "link/UtilitySettingsExchange.h"

#include <QFrame>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qvt {

class CommonUtilityPanel final : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 332;
  static constexpr int kHeight = 290;

  CommonUtilityPanel(FormState& state, CommandChannel& channel, Dialogs& dialogs,
                     QWidget* parent = nullptr);

  // What the menu handler CommonUtility1Click calls. Does nothing during a
  // run or without a connected instrument; otherwise shows the overlay,
  // locks the pages (PagesEnabledRequested(false)) and reads the instrument.
  // Returns true when the overlay was shown.
  bool Open();

 signals:
  // Both page panels follow this: false when the overlay opens; when Ok or
  // Cancel hides it, true while an instrument is connected (else false).
  void PagesEnabledRequested(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TimeCheckTrigger { Leave, Enter };

  void BuildControls();
  void CommonUtilityOkBtnClick();
  void CommonUtilityCancelBtnClick();
  void BuzzPassSoundSetChange();
  void BuzzFailSoundSetChange();
  void BuzzTimeExit(QLineEdit* entry);
  void BuzzTimeKeyDown(QLineEdit* entry);

  // The range check of one time entry; the usable time, or nullopt after the
  // range message.
  std::optional<double> CheckTimeEntry(QLineEdit* entry, TimeCheckTrigger trigger);
  UtilityReadStatus ReadAndShowSettings();
  void ShowValue(UtilityValue value, const UtilitySettings& values);
  void HideOverlay();

  FormState& state_;
  CommandChannel& channel_;
  Dialogs& dialogs_;

  QComboBox* LCDContrast = nullptr;
  QComboBox* LCDBright = nullptr;
  QComboBox* BuzzPassSoundSet = nullptr;
  QLineEdit* BuzzPassSoundTime = nullptr;
  QComboBox* BuzzFailSoundSet = nullptr;
  QLineEdit* BuzzFailSoundTime = nullptr;
  QPushButton* CommonUtilityOkBtn = nullptr;
  QPushButton* CommonUtilityCancelBtn = nullptr;

  // A warning box moves the focus; the focus-out it causes is no "leaving".
  bool checkingTime_ = false;
  bool hiding_ = false;
};

}  // namespace qvt
