// The dialog of "整頓": six ways to order the dataset map, one chosen, applied or cancelled. It
// changes nothing itself: "適用" hands the chosen key to the application and closes the dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <string_view>
#include <vector>

class QPushButton;
class QRadioButton;

namespace torvane {

class SortDatasetsDialog : public QDialog {
    Q_OBJECT
  public:
    // Application-modal over `parent`, 400 x 250, the first choice ("name") chosen.
    explicit SortDatasetsDialog(QWidget* parent = nullptr);

    // Called with the chosen key when "適用" is pressed, before the dialog closes.
    void set_on_apply(std::function<void(std::string_view key)> on_apply);

    std::string_view chosen_key() const;

  private:
    std::vector<QRadioButton*> choices_;
    std::function<void(std::string_view)> on_apply_;
};

}  // namespace torvane
