/*
 * TIMER.h: ten numbered stopwatches with a resolution of whole seconds.
 *
 * start_timer(i) notes the calendar time in t1[i]; stop_timer(i) notes it in
 * t2[i] and returns t2[i] - t1[i] in seconds.  A number of 10 or more means
 * stopwatch 9, a negative one stopwatch 0.
 */
#ifndef ALI_TIMER_H
#define ALI_TIMER_H

#include <stdint.h>
#include <time.h>

extern time_t t1[10]; /* start time of each stopwatch */
extern time_t t2[10]; /* stop time of each stopwatch */

void start_timer(int16_t i);
double stop_timer(int16_t i);

#endif
