#pragma once
// The log days box with its up/down arrows. It lets any text through to the
// text box, so that the Settings window can answer a wrong entry with its own
// message and undo it instead of silently refusing the key.

#include <QSpinBox>

namespace tf {

class DaysSpinBox : public QSpinBox {
    Q_OBJECT
  public:
    explicit DaysSpinBox(QWidget *parent = nullptr);
    QLineEdit *edit() const { return lineEdit(); }

  protected:
    QValidator::State validate(QString &input, int &pos) const override;
};

} // namespace tf
