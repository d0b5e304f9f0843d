#pragma once
// Owning handles for C objects: the handle is released in the same line that obtains it.

#include <memory>

template <typename T, void (*Free)(T *)> struct CFree {
    void operator()(T *p) const
    {
        if (p)
            Free(p);
    }
};
template <typename T, void (*Free)(T *)> using CHandle = std::unique_ptr<T, CFree<T, Free>>;
