#pragma once
// CSorrelChnDlg, the RTU's channel page: which hardware input (ADC0-7,
// DI0-7 or none) each of the thirty channels is bound to, and below it the
// settings of the bound input. Input settings belong to the input: two
// channels on ADC3 show the same sub-page. An input's sub-page is made the
// first time it is shown; until then its values live in its panel cache,
// so reading and saving work the same whether it was ever shown or not.
//
// The binding codes: 0 none, 201..208 ADC0..7, 101..108 DI0..7; any other
// code shows "null" and is kept as it is.

#include <QComboBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/common/control_table.h"

// One input's sub-page: a tab container with the single tab "Communication
// Para" holding the input's panel.
class CInputSubPage : public QTabWidget {
  Q_OBJECT

 public:
  CInputSubPage(bool adc, int input, QWidget* parent);
  const CControlSet& Controls() const { return controls_; }

 private:
  CControlSet controls_;
};

class CSorrelChnDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChannelCount = 30;
  static constexpr int kInputCount = 8;

  CSorrelChnDlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);
  ~CSorrelChnDlg() override;

  // A channel's label (1-based channel) as the tree should show it next.
  std::function<void(int channel, const std::string& label)> onPendingLabel;

  // The tree chose channel `channel` (0-based): its binding and input show.
  void ShowChannel(int channel);
  int CurrentChannel() const { return current_; }
  QComboBox* HardwareList() const { return hardware_; }
  // The sub-page of ADC or DI input n, or null while it was never shown.
  CInputSubPage* InputPage(bool adc, int input) const;
  // The display name of a binding code: "ADC3", "DI0", "null".
  static std::string DisplayName(int code);

 private:
  class CCodeField;
  class CInputField;
  struct CInput {
    CInputSubPage* page = nullptr;
    std::vector<CInputField*> fields;
  };

  void OnHardwareChosen();
  // Shows the current channel's binding in the list and its input below.
  void ShowBinding();
  CInputSubPage* EnsureInput(bool adc, int input);
  void SetCode(int channel, int code);
  void PendLabel(int channel);

  QComboBox* hardware_ = nullptr;
  QVBoxLayout* inputArea_ = nullptr;
  int current_ = 0;
  std::array<int, kChannelCount> codes_{};
  std::vector<std::unique_ptr<CCodeField>> codeFields_;
  std::array<CInput, kInputCount> adc_;
  std::array<CInput, kInputCount> di_;
  std::vector<std::unique_ptr<CInputField>> inputFields_;
};
