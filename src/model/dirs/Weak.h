#pragma once

#include <memory>

// A box holding one weak, optional reference. Lists of them (the sidebars of all windows, the folder
// monitors) tolerate dead boxes; the next pruning drops them.
template <class T> class Weak
{
public:
    Weak() = default;
    explicit Weak(std::weak_ptr<T> value)
        : m_value(std::move(value))
    { }

    std::shared_ptr<T> value() const { return m_value.lock(); }
    bool isAlive() const { return !m_value.expired(); }

private:
    std::weak_ptr<T> m_value;
};

// Base for objects referred to through `Weak` boxes without being owned by a shared pointer (a widget
// owned by its parent, say): boxes made from `weakSelf()` die with the object.
template <class T> class WeakReferable
{
public:
    WeakReferable() = default;
    WeakReferable(const WeakReferable&) = delete;
    WeakReferable& operator=(const WeakReferable&) = delete;

    // Main thread; call it once the object is fully made.
    Weak<T> weakSelf()
    {
        if (!m_self)
            m_self = std::shared_ptr<T>(static_cast<T*>(this), [](T*) {});
        return Weak<T>(m_self);
    }

protected:
    ~WeakReferable() = default;

private:
    std::shared_ptr<T> m_self; // owns nothing; its end expires the boxes
};
