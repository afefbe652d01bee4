#pragma once

#include <memory>

namespace tarvel {

// The one way a coroutine tells whether the object it runs for is still there. The object
// holds a Lifetime; a coroutine takes a Watch before its first co_await and, after every
// co_await, returns at once when the watch has expired, touching nothing of the object.
// An object whose destructor itself completes waits (cancelling a request resumes its waiter
// at once) calls end() first thing, so the coroutines resumed then find it gone; otherwise the
// Lifetime ends with the object's members.
class Lifetime {
public:
    class Watch {
    public:
        bool expired() const { return m_token.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const int> token) : m_token(std::move(token)) {}
        std::weak_ptr<const int> m_token;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Watch watch() const { return Watch(m_token); }
    // Every watch taken expires now.
    void end() { m_token.reset(); }

private:
    std::shared_ptr<const int> m_token = std::make_shared<const int>(0);
};

}  // namespace tarvel
