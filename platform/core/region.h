// region.h: a pixman region with value semantics, in client coordinates.
#pragma once

#include <pixman.h>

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
        pixman_region32_copy(&r_, &o.r_);
    }
    Region& operator=(const Region& o) {
        if (this != &o) pixman_region32_copy(&r_, &o.r_);
        return *this;
    }
    ~Region() { pixman_region32_fini(&r_); }

    bool empty() const { return !pixman_region32_not_empty(&r_); }
    void clear() {
        pixman_region32_fini(&r_);
        pixman_region32_init(&r_);
    }
    void unite(const Region& o) { pixman_region32_union(&r_, &r_, &o.r_); }
    void unite(const Rect& rc) { unite(Region(rc)); }
    void intersect(const Rect& rc) {
        Region clip(rc);
        pixman_region32_intersect(&r_, &r_, &clip.r_);
    }
    void subtract(const Region& o) { pixman_region32_subtract(&r_, &r_, &o.r_); }
    // The bounding box; all zero for an empty region, whatever pixman kept.
    Rect bounds() const {
        if (empty()) return Rect{};
        const pixman_box32_t* b = pixman_region32_extents(&r_);
        return Rect{b->x1, b->y1, b->x2, b->y2};
    }
    // The region as disjoint rectangles.
    void rects(std::vector<Rect>* out) const {
        int n = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&r_, &n);
        out->clear();
        for (int i = 0; i < n; ++i) out->push_back(Rect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    }

private:
    pixman_region32_t r_;
};

}  // namespace plat
