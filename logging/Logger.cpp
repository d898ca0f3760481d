// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/Logger.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace parlivox {

namespace {

/// "HH:mm:ss.SSS" in local time; localtime_r keeps it safe on any thread.
std::string timeStamp(runtime::WallTime now) {
    const auto sinceEpoch = now.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return buffer;
}

/// The message whole, or its first `limit` bytes cut before a character that would cross them,
/// followed by the count of bytes left out.
void appendBounded(std::string& line, std::string_view message, std::size_t limit) {
    if (message.size() <= limit) {
        line += message;
        return;
    }
    std::size_t cut = limit;
    // Back to the first byte of a UTF-8 sequence: the cut line stays valid text.
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    line += message.substr(0, cut);
    line += "\u2026 [" + std::to_string(message.size() - cut) + " more bytes]";
}

}  // namespace

Logger& Logger::shared() {
    // Never destroyed: queue threads and other statics may still log while the process exits.
    static auto* instance = new std::shared_ptr<Logger>(create(runtime::Runtime::shared()));
    return **instance;
}

std::shared_ptr<Logger> Logger::create(runtime::Runtime& runtime) {
    return std::shared_ptr<Logger>(new Logger(runtime));
}

Logger::Logger(runtime::Runtime& runtime) : runtime_(runtime), pendingQueue_(runtime.serialQueue(pendingQueueLabel)) {}

const std::string& Logger::separatorLine() {
    static const std::string line = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\u2500";
        return s;
    }();
    return line;
}

void Logger::record(std::string_view message) {
    const auto now = runtime_.now();
    std::string line;
    line.reserve(std::min(message.size(), maxMessageBytes) + 40);
    line += '[';
    line += timeStamp(now);
    line += "] ";
    appendBounded(line, message, maxMessageBytes);
    std::weak_ptr<Logger> weak = weak_from_this();
    pendingQueue_->async([weak, now, line = std::move(line)]() mutable {
        if (auto self = weak.lock()) self->append(now, std::move(line));
    });
}

void Logger::append(runtime::WallTime now, std::string line) {
    // Set back clocks give a negative gap: no separator then.
    const bool separated = lastLogTime_ && runtime::secondsBetween(*lastLogTime_, now) >= sessionGapInterval;
    lastLogTime_ = now;
    bool flushDue;
    {
        std::lock_guard lock(sharedMutex_);
        if (separated) pendingEntries_.push_back(separatorLine());
        pendingEntries_.push_back(std::move(line));
        flushDue = flushTimer_ != nullptr;
    }
    if (!flushDue) {
        std::weak_ptr<Logger> weak = weak_from_this();
        runtime_.async([weak] {
            if (auto self = weak.lock()) self->scheduleFlush();
        });
    }
}

void Logger::scheduleFlush() {
    std::lock_guard lock(sharedMutex_);
    if (flushTimer_) return;
    std::weak_ptr<Logger> weak = weak_from_this();
    flushTimer_ = runtime_.scheduleTimer(flushInterval, false, [weak] {
        if (auto self = weak.lock()) self->flushPendingEntries();
    });
}

void Logger::flushPendingEntries() {
    std::weak_ptr<Logger> weak = weak_from_this();
    pendingQueue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->sharedMutex_);
            self->flushTimer_.reset();
            if (self->pendingEntries_.empty()) return;
            self->takenBatches_.push_back(std::move(self->pendingEntries_));
            self->pendingEntries_.clear();
        }
        self->runtime_.async([weak] {
            if (auto logger = weak.lock()) logger->publishTakenBatch();
        });
    });
}

void Logger::publishTakenBatch() {
    std::vector<std::string> batch;
    {
        std::lock_guard lock(sharedMutex_);
        // flushNow() may have published it already.
        if (takenBatches_.empty()) return;
        batch = std::move(takenBatches_.front());
        takenBatches_.pop_front();
    }
    publish(std::move(batch));
}

void Logger::flushNow() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(sharedMutex_);
        // Batches on their way to the main thread come first.
        for (auto& batch : takenBatches_) std::move(batch.begin(), batch.end(), std::back_inserter(lines));
        takenBatches_.clear();
        std::move(pendingEntries_.begin(), pendingEntries_.end(), std::back_inserter(lines));
        pendingEntries_.clear();
    }
    if (!lines.empty()) publish(std::move(lines));
}

void Logger::publish(std::vector<std::string> batch) {
    entries_.insert(entries_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    announce();
    if (entries_.size() > maxEntries) {
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - maxEntries));
        announce();
    }
}

void Logger::addStampedLines(const std::vector<std::string>& lines) {
    if (!isEnabled() || lines.empty()) return;
    std::vector<std::string> batch;
    batch.reserve(lines.size());
    for (const auto& line : lines) {
        batch.emplace_back();
        appendBounded(batch.back(), line, maxMessageBytes);
    }
    publish(std::move(batch));
}

void Logger::clear() {
    std::weak_ptr<Logger> weak = weak_from_this();
    pendingQueue_->async([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->sharedMutex_);
            self->pendingEntries_.clear();
        }
    });
    runtime_.async([weak] {
        if (auto self = weak.lock()) {
            self->entries_.clear();
            self->announce();
        }
    });
}

void Logger::setEnabled(bool enabled) {
    enabled_.store(enabled, std::memory_order_relaxed);
    announce();
}

platform::Subscription Logger::addObserver(Observer observer) { return observers_.add(std::move(observer)); }

void Logger::announce() { observers_.notify(); }

std::string milliseconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", seconds * 1000.0);
    return buffer;
}

}  // namespace parlivox
