// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;

/// A field of the page, by its id: a textarea, a text input, a contenteditable block and a
/// password input.
enum class PageField { textarea, input, editable, password };
const char* idOf(PageField field);

/// Where a field is on the page, in CSS pixels from the page's top left corner.
struct FieldRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// A web page for browsers in the tests, and the small HTTP server on 127.0.0.1 (a port of its
/// own) that serves it. The page's script sends every change of its fields, the focus and the
/// pointer as they happen, and takes the test's commands, so a field is read back without
/// anything touching it. One thread listens, one serves each connection; all stop with the page.
class FieldPage {
public:
    /// Throws std::runtime_error when no port can be had.
    FieldPage();
    ~FieldPage();
    FieldPage(const FieldPage&) = delete;
    FieldPage& operator=(const FieldPage&) = delete;

    std::string url() const;
    /// True once a browser has loaded the page and its script runs.
    bool waitUntilLoaded(std::chrono::milliseconds timeout);

    /// What the field holds as the page last reported it ("" before any report).
    std::string value(PageField field) const;
    bool waitForValue(PageField field, const std::string& expected, std::chrono::milliseconds timeout = 10s) const;
    /// The field that has the focus, as the page last reported it.
    std::optional<PageField> focused() const;
    bool waitForFocus(PageField field, std::chrono::milliseconds timeout = 10s) const;
    /// Forgets which field has the focus, so that the next report is a new one.
    void forgetFocus();

    /// Puts `text` in the field by script (no input method sees it) and focuses it, caret at
    /// the end; returns once the page has reported both.
    void setText(PageField field, const std::string& text);
    /// Focuses the field and selects characters [start, end) by script.
    void select(PageField field, int start, int end);
    /// The fields' places, as the page lays them out now.
    std::map<PageField, FieldRect> rects();
    /// The last pointer position the page saw, in page pixels; none before any.
    std::optional<std::pair<int, int>> pointer() const;
    /// Forgets the pointer position seen, so that the next one is a new one.
    void forgetPointer();

private:
    struct Request {
        std::string method, path, body;
    };
    void listen();
    void serve(int connection);
    std::string answer(const Request& request);
    void command(const std::string& line);
    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds timeout) const;

    int socket_ = -1;
    int port_ = 0;
    std::thread listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool loaded_ = false;
    std::map<PageField, std::string> values_;
    std::optional<PageField> focused_;
    std::deque<std::string> commands_;
    std::optional<std::map<PageField, FieldRect>> rects_;
    std::optional<std::pair<int, int>> pointer_;
    std::vector<int> connections_;
    std::vector<std::thread> servers_;
};

}  // namespace parlivox::fcitx5::testing
