// region.h: a pixman region with value semantics, in client coordinates.
//
// Rectangles united into a region are collected first and united with it in
// one pass when the region is next read, so that many small invalidations
// cost in step with their number: uniting them one at a time would walk the
// whole region each time.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <vector>

#include "raster.h"

namespace plat {

class Region {
public:
    Region() { pixman_region32_init(&r_); }
    explicit Region(const Rect& rc) {
        if (rc.empty())
            pixman_region32_init(&r_);
        else
            pixman_region32_init_rect(&r_, rc.x0, rc.y0, static_cast<unsigned>(rc.x1 - rc.x0),
                                      static_cast<unsigned>(rc.y1 - rc.y0));
    }
    Region(const Region& o) {
        pixman_region32_init(&r_);
        o.settle();
        pixman_region32_copy(&r_, &o.r_);
    }
    Region& operator=(const Region& o) {
        if (this == &o) return *this;
        o.settle();
        pending_.clear();
        pixman_region32_copy(&r_, &o.r_);
        return *this;
    }
    ~Region() { pixman_region32_fini(&r_); }

    // Only non-empty rectangles are collected, so any of them makes the region non-empty.
    bool empty() const { return pending_.empty() && !pixman_region32_not_empty(&r_); }
    void clear() {
        pending_.clear();
        pixman_region32_fini(&r_);
        pixman_region32_init(&r_);
    }
    void unite(const Region& o) {
        settle();
        o.settle();
        pixman_region32_union(&r_, &r_, &o.r_);
    }
    void unite(const Rect& rc) {
        if (rc.empty()) return;
        pending_.push_back(pixman_box32_t{rc.x0, rc.y0, rc.x1, rc.y1});
        // Bounded memory for a region united for ever and never read; still
        // linear overall, as each pass takes at least as many new rectangles
        // as the region holds.
        if (pending_.size() >= std::max<size_t>(kBatch, static_cast<size_t>(pixman_region32_n_rects(&r_))))
            settle();
    }
    void intersect(const Rect& rc) {
        settle();
        Region clip(rc);
        pixman_region32_intersect(&r_, &r_, &clip.r_);
    }
    void subtract(const Region& o) {
        settle();
        o.settle();
        pixman_region32_subtract(&r_, &r_, &o.r_);
    }
    // The bounding box; all zero for an empty region, whatever pixman kept.
    Rect bounds() const {
        if (empty()) return Rect{};
        settle();
        const pixman_box32_t* b = pixman_region32_extents(&r_);
        return Rect{b->x1, b->y1, b->x2, b->y2};
    }
    // The region as disjoint rectangles.
    void rects(std::vector<Rect>* out) const {
        settle();
        int n = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&r_, &n);
        out->clear();
        for (int i = 0; i < n; ++i) out->push_back(Rect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    }

private:
    static constexpr size_t kBatch = 4096;

    // Unites the collected rectangles with the region, in one pass.
    void settle() const {
        if (pending_.empty()) return;
        pixman_region32_t add;
        // pixman sorts and merges the rectangles, overlapping or not.
        pixman_region32_init_rects(&add, pending_.data(), static_cast<int>(pending_.size()));
        pixman_region32_union(&r_, &r_, &add);
        pixman_region32_fini(&add);
        pending_.clear();
    }

    mutable pixman_region32_t r_;
    mutable std::vector<pixman_box32_t> pending_;
};

}  // namespace plat
