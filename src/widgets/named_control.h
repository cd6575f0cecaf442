#pragma once
// Controls carry their design name as objectName, so that tests and other
// windows find them by it.

#include <QObject>
#include <QString>

namespace tf {

template <typename T> T *Named(T *control, const char *name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace tf
