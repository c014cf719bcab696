#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <QWidget>

namespace ui {

platform::MbResult ShowQtMessageBox(const platform::MessageBoxRequest& request)
{
    const bool yesNo = request.buttons == platform::MbButtons::YesNo;
    const QMessageBox::Icon icon =
        request.icon == platform::MbIcon::Question ? QMessageBox::Question : QMessageBox::Information;
    QMessageBox box(icon, request.caption, request.text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    static_cast<QWidget*>(request.owner));
    if (yesNo) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    const int answer = box.exec();
    if (!yesNo)
        return platform::MbResult::Ok;
    return answer == QMessageBox::Yes ? platform::MbResult::Yes : platform::MbResult::No;
}

} // namespace ui
