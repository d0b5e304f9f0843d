#pragma once
// What the hand-built forms of the quiz pages share.

#include <QString>

namespace quizform {

// The object, named as the page's design names it.
template <typename T>
T *named(T *object, const QString &name)
{
    object->setObjectName(name);
    return object;
}

} // namespace quizform
