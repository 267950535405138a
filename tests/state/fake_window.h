// A window for the store's tests: holds its geometry in plain members, logs every setter call in order, fails
// the one operation named in `failing`, and, like a native window, reports its own moves and resizes at once
// from inside the setter that caused them (through `moved` and `resized`, when set).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/state_window.h"

namespace vesk::state::testing {

class fake_window final : public state_window {
  public:
    size inner{1280, 800};
    point outer{320, 140};
    bool maximized = false;
    bool minimized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    std::vector<monitor> screens{{{0, 0}, {1920, 1080}}};

    // Where maximize() puts the window: the primary monitor's work area.
    point maximized_outer{0, 0};
    size maximized_inner{1920, 1040};

    std::string failing;  // the name of an operation, as logged or as its query is named below
    std::vector<std::string> calls;
    std::function<void(point)> moved;
    std::function<void(size)> resized;

    result<size> inner_size() const override { return answer("inner_size", inner); }
    result<point> outer_position() const override { return answer("outer_position", outer); }
    result<bool> is_maximized() const override { return answer("is_maximized", maximized); }
    result<bool> is_minimized() const override { return answer("is_minimized", minimized); }
    result<bool> is_visible() const override { return answer("is_visible", visible); }
    result<bool> is_decorated() const override { return answer("is_decorated", decorated); }
    result<bool> is_fullscreen() const override { return answer("is_fullscreen", fullscreen); }
    std::vector<monitor> monitors() const override { return screens; }

    status set_position(point p) override {
        if (auto s = log("position " + std::to_string(p.x) + " " + std::to_string(p.y)); !s) return s;
        move_to(p);
        return {};
    }
    status set_size(size s) override {
        if (auto r = log("size " + std::to_string(s.width) + " " + std::to_string(s.height)); !r) return r;
        resize_to(s);
        return {};
    }
    status set_decorations(bool on) override {
        if (auto s = log(on ? "decorations on" : "decorations off"); !s) return s;
        decorated = on;
        return {};
    }
    status set_fullscreen(bool on) override {
        if (auto s = log(on ? "fullscreen on" : "fullscreen off"); !s) return s;
        fullscreen = on;
        return {};
    }
    status maximize() override {
        if (auto s = log("maximize"); !s) return s;
        maximized = true;
        move_to(maximized_outer);
        resize_to(maximized_inner);
        return {};
    }
    status show() override {
        if (auto s = log("show"); !s) return s;
        visible = true;
        return {};
    }
    status set_focus() override { return log("focus"); }

    // What the user does, outside the store's reach.
    void user_moves(point p) { move_to(p); }
    void user_resizes(size s) { resize_to(s); }
    void user_minimizes() {
        minimized = true;
        move_to({-32000, -32000});
        resize_to({0, 0});
    }

  private:
    template <typename T>
    result<T> answer(const std::string& name, T value) const {
        if (failing == name) return error{name + " failed"};
        return value;
    }

    // The operation's name is the first word of its log entry.
    status log(std::string entry) {
        const std::string name = entry.substr(0, entry.find(' '));
        if (failing == name) return error{name + " failed"};
        calls.push_back(std::move(entry));
        return {};
    }

    void move_to(point p) {
        outer = p;
        if (moved) moved(p);
    }
    void resize_to(size s) {
        inner = s;
        if (resized) resized(s);
    }
};

}  // namespace vesk::state::testing
