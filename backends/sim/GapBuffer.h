// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace parlivox::sim {

/// A sequence with a movable gap: edits near the last one cost what they change, not the length
/// of the sequence, which is how text editors keep typing cheap in long documents.
template <typename T>
class GapBuffer {
public:
    std::size_t size() const { return data_.size() - gapLength(); }

    const T& operator[](std::size_t index) const { return data_[index < gapStart_ ? index : index + gapLength()]; }

    /// Replaces the whole contents; the gap goes to the end.
    template <typename Range>
    void assign(const Range& values) {
        data_.assign(std::begin(values), std::end(values));
        gapStart_ = gapEnd_ = data_.size();
    }

    /// Replaces `count` elements at `at` with `values`.
    template <typename Range>
    void replace(std::size_t at, std::size_t count, const Range& values) {
        moveGap(at);
        gapEnd_ += count;
        const auto n = static_cast<std::size_t>(std::distance(std::begin(values), std::end(values)));
        if (gapLength() < n) grow(n);
        std::copy(std::begin(values), std::end(values), data_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
        gapStart_ += n;
    }

    /// Appends the elements [from, to) to `out`.
    template <typename Container>
    void copy(std::size_t from, std::size_t to, Container& out) const {
        const auto at = [this](std::size_t index) {
            return data_.begin() + static_cast<std::ptrdiff_t>(index < gapStart_ ? index : index + gapLength());
        };
        if (from < gapStart_ && to > gapStart_) {
            out.insert(out.end(), at(from), data_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
            from = gapStart_;
        }
        if (from < to) out.insert(out.end(), at(from), at(to - 1) + 1);
    }

private:
    std::size_t gapLength() const { return gapEnd_ - gapStart_; }

    void moveGap(std::size_t at) {
        const auto begin = data_.begin();
        const auto p = [begin](std::size_t index) { return begin + static_cast<std::ptrdiff_t>(index); };
        if (at < gapStart_) {
            std::move_backward(p(at), p(gapStart_), p(gapEnd_));
        } else if (at > gapStart_) {
            std::move(p(gapEnd_), p(gapEnd_ + at - gapStart_), p(gapStart_));
        }
        gapEnd_ = at + gapLength();
        gapStart_ = at;
    }

    /// Makes the gap hold at least `needed` elements, doubling the storage so growth is amortised.
    void grow(std::size_t needed) {
        const std::size_t tail = data_.size() - gapEnd_;
        const std::size_t capacity = std::max(data_.size() * 2, size() + needed + 16);
        std::vector<T> grown(capacity);
        std::move(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(gapStart_), grown.begin());
        std::move(data_.end() - static_cast<std::ptrdiff_t>(tail), data_.end(),
                  grown.end() - static_cast<std::ptrdiff_t>(tail));
        data_ = std::move(grown);
        gapEnd_ = data_.size() - tail;
    }

    std::vector<T> data_;
    std::size_t gapStart_ = 0;
    std::size_t gapEnd_ = 0;
};

}  // namespace parlivox::sim
