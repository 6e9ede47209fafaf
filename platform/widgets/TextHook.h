// A replaceable action that takes one text, so that tests can record what the program
// would show or open instead of showing or opening it.
#pragma once

#include <QString>
#include <functional>

namespace platform {

using TextHookAction = std::function<void(const QString& text)>;

class TextHook {
  public:
    // An empty action puts the real one back.
    void Set(TextHookAction action) { action_ = std::move(action); }
    // Hands the text to the hook when one is set; false when the real action should run.
    bool Take(const QString& text) const {
        if (!action_) return false;
        action_(text);
        return true;
    }

  private:
    TextHookAction action_;
};

} // namespace platform
