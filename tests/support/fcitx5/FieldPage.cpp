// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/FieldPage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

namespace {

constexpr PageField allFields[] = {PageField::textarea, PageField::input, PageField::editable, PageField::password};

// Each change goes out at once, in order (one request after the other), and commands come by a
// request the server holds until it has one.
constexpr const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Parlivox fields</title>
<style>
body { margin: 0; font: 20px sans-serif; }
textarea, input, div.editable { display: block; box-sizing: border-box; width: 600px; height: 80px; margin: 10px;
  font: 20px sans-serif; border: 1px solid #444; }
</style></head><body>
<textarea id="textarea"></textarea>
<input id="input" type="text" autocomplete="off">
<div id="editable" class="editable" contenteditable="true"></div>
<input id="password" type="password" autocomplete="off">
<script>
const fields = [...document.querySelectorAll('textarea, input, [contenteditable]')];
const queue = [];
let sending = false;
function send(path, body) {
  queue.push([path, body]);
  if (!sending) next();
}
function next() {
  const item = queue.shift();
  if (!item) { sending = false; return; }
  sending = true;
  const request = new XMLHttpRequest();
  request.open('POST', item[0], true);
  request.onloadend = next;
  request.send(item[1]);
}
function value(field) { return field.isContentEditable ? field.innerText.replace(/\n$/, '') : field.value; }
function report(field) { send('/field', field.id + '\n' + value(field)); }
for (const field of fields) {
  field.addEventListener('input', () => report(field));
  field.addEventListener('focus', () => send('/focus', field.id));
}
document.addEventListener('mousemove', (event) => send('/pointer', event.clientX + ' ' + event.clientY));
function run(line) {
  const words = line.split(' ');
  const field = document.getElementById(words[1]);
  if (words[0] === 'text') {
    const text = decodeURIComponent(words[2] || '');
    if (field.isContentEditable) field.innerText = text; else field.value = text;
    field.focus();
    const end = text.length;
    if (field.isContentEditable) {
      const range = document.createRange();
      range.selectNodeContents(field);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    } else {
      field.setSelectionRange(end, end);
    }
    report(field);
    send('/focus', field.id);
  } else if (words[0] === 'select') {
    const start = Number(words[2]), end = Number(words[3]);
    field.focus();
    if (field.isContentEditable) {
      const range = document.createRange();
      range.setStart(field.firstChild, start);
      range.setEnd(field.firstChild, end);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    } else {
      field.setSelectionRange(start, end);
    }
    send('/focus', field.id);
  } else if (words[0] === 'rects') {
    send('/rects', fields.map((f) => { const r = f.getBoundingClientRect();
      return [f.id, Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)].join(' '); }).join('\n'));
  }
}
function poll() {
  const request = new XMLHttpRequest();
  request.open('GET', '/command', true);
  request.onload = () => { if (request.responseText) run(request.responseText); poll(); };
  request.onerror = () => setTimeout(poll, 100);
  request.send();
}
window.addEventListener('load', () => {
  fields[0].focus();
  send('/loaded', '');
  poll();
});
</script></body></html>
)";

std::optional<PageField> fieldNamed(const std::string& id) {
    for (const auto field : allFields)
        if (id == idOf(field)) return field;
    return std::nullopt;
}

/// %XX for everything but letters and digits, as decodeURIComponent reads it.
std::string uriEncoded(const std::string& text) {
    static constexpr const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x80 && std::isalnum(byte)) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xf];
        }
    }
    return encoded;
}

bool writeAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto written = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

const char* idOf(PageField field) {
    switch (field) {
        case PageField::textarea:
            return "textarea";
        case PageField::input:
            return "input";
        case PageField::editable:
            return "editable";
        case PageField::password:
            return "password";
    }
    return "?";
}

FieldPage::FieldPage() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error("no socket for the page's server");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free one
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket_);
        throw std::runtime_error("the page's server cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    listener_ = std::thread([this] { listen(); });
}

FieldPage::~FieldPage() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
    }
    changed_.notify_all();
    ::shutdown(socket_, SHUT_RDWR);
    listener_.join();
    for (auto& server : servers_) server.join();
    ::close(socket_);
}

std::string FieldPage::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FieldPage::listen() {
    while (true) {
        pollfd waiting{socket_, POLLIN, 0};
        if (::poll(&waiting, 1, 200) < 0) return;
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (!(waiting.revents & POLLIN)) continue;
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        connections_.push_back(connection);
        servers_.emplace_back([this, connection] { serve(connection); });
    }
}

void FieldPage::serve(int connection) {
    std::string buffer;
    char chunk[4096];
    while (true) {
        const auto headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos) {
            const auto got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        Request request;
        std::istringstream head(buffer.substr(0, headerEnd));
        head >> request.method >> request.path;
        std::size_t length = 0;
        for (std::string line; std::getline(head, line);) {
            std::string name = line.substr(0, line.find(':'));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name == "content-length") length = std::stoul(line.substr(line.find(':') + 1));
        }
        while (buffer.size() < headerEnd + 4 + length) {
            const auto got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        if (buffer.size() < headerEnd + 4 + length) break;
        request.body = buffer.substr(headerEnd + 4, length);
        buffer.erase(0, headerEnd + 4 + length);
        const auto body = answer(request);
        const std::string type = request.path == "/" ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
        if (!writeAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: no-store\r\n" +
                                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body))
            break;
    }
    std::lock_guard lock(mutex_);
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
    ::close(connection);
}

std::string FieldPage::answer(const Request& request) {
    std::unique_lock lock(mutex_);
    if (request.path == "/command") {
        // Held until there is a command, for a moment at most, so the page never waits on a
        // server that has one.
        changed_.wait_for(lock, 500ms, [&] { return stopping_ || !commands_.empty(); });
        if (commands_.empty()) return {};
        auto line = std::move(commands_.front());
        commands_.pop_front();
        return line;
    }
    if (request.method == "POST") {
        const auto newline = request.body.find('\n');
        if (request.path == "/field" && newline != std::string::npos) {
            if (const auto field = fieldNamed(request.body.substr(0, newline)))
                values_[*field] = request.body.substr(newline + 1);
        } else if (request.path == "/focus") {
            focused_ = fieldNamed(request.body);
        } else if (request.path == "/loaded") {
            loaded_ = true;
        } else if (request.path == "/pointer") {
            std::istringstream words(request.body);
            int x = 0, y = 0;
            if (words >> x >> y) pointer_ = {x, y};
        } else if (request.path == "/rects") {
            std::map<PageField, FieldRect> rects;
            std::istringstream lines(request.body);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string id;
                FieldRect rect;
                if (words >> id >> rect.x >> rect.y >> rect.width >> rect.height)
                    if (const auto field = fieldNamed(id)) rects[*field] = rect;
            }
            rects_ = std::move(rects);
        }
        changed_.notify_all();
        return {};
    }
    return page;
}

template <typename Condition>
bool FieldPage::waitFor(Condition condition, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, condition);
}

bool FieldPage::waitUntilLoaded(std::chrono::milliseconds timeout) {
    return waitFor([this] { return loaded_; }, timeout);
}

std::string FieldPage::value(PageField field) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(field);
    return found == values_.end() ? std::string() : found->second;
}

bool FieldPage::waitForValue(PageField field, const std::string& expected, std::chrono::milliseconds timeout) const {
    return waitFor(
        [&] {
            const auto found = values_.find(field);
            return found != values_.end() ? found->second == expected : expected.empty();
        },
        timeout);
}

std::optional<PageField> FieldPage::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

bool FieldPage::waitForFocus(PageField field, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return focused_ == field; }, timeout);
}

void FieldPage::forgetFocus() {
    std::lock_guard lock(mutex_);
    focused_.reset();
}

void FieldPage::command(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
    }
    changed_.notify_all();
}

void FieldPage::setText(PageField field, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        focused_.reset();
        values_.erase(field);
    }
    command(std::string("text ") + idOf(field) + " " + uriEncoded(text));
    if (!waitForValue(field, text) || !waitForFocus(field))
        throw std::runtime_error(std::string("the page did not put the text in the ") + idOf(field));
}

void FieldPage::select(PageField field, int start, int end) {
    {
        std::lock_guard lock(mutex_);
        focused_.reset();
    }
    command(std::string("select ") + idOf(field) + " " + std::to_string(start) + " " + std::to_string(end));
    if (!waitForFocus(field)) throw std::runtime_error(std::string("the page did not select in the ") + idOf(field));
}

std::map<PageField, FieldRect> FieldPage::rects() {
    {
        std::lock_guard lock(mutex_);
        rects_.reset();
    }
    command("rects");
    if (!waitFor([this] { return rects_.has_value(); }, 10s))
        throw std::runtime_error("the page did not say where its fields are");
    std::lock_guard lock(mutex_);
    return *rects_;
}

std::optional<std::pair<int, int>> FieldPage::pointer() const {
    std::lock_guard lock(mutex_);
    return pointer_;
}

void FieldPage::forgetPointer() {
    std::lock_guard lock(mutex_);
    pointer_.reset();
}

}  // namespace parlivox::fcitx5::testing
