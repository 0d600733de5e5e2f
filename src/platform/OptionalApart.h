#pragma once

#include <memory>
#include <utility>

// An optional value held apart, in one pointer: for a member that most of many records leave empty,
// where a std::optional would take the value's whole size in each of them. Reads and writes as
// std::optional<T>; copies hold values of their own.
template <class T> class OptionalApart
{
public:
    OptionalApart() = default;
    OptionalApart(const OptionalApart& other) { *this = other; }
    OptionalApart(OptionalApart&&) noexcept = default;
    OptionalApart& operator=(const OptionalApart& other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    OptionalApart& operator=(OptionalApart&&) noexcept = default;
    // A value set again is written over the one held.
    OptionalApart& operator=(T value)
    {
        if (m_value)
            *m_value = std::move(value);
        else
            m_value = std::make_unique<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    T* operator->() { return m_value.get(); }
    T value_or(const T& fallback) const { return m_value ? *m_value : fallback; }
    void reset() { m_value.reset(); }

private:
    std::unique_ptr<T> m_value;
};
