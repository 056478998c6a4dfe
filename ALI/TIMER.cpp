/*
 * TIMER.cpp: the ten stopwatches.  Both operations read the calendar time
 * with time(NULL), so a stopwatch counts the second boundaries of the
 * system clock between its start and its stop.
 */
#include <time.h>

#include "TIMER.h"

time_t t1[10];
time_t t2[10];

/* Brings a stopwatch number into 0..9: 10 or more is 9, then negative is 0. */
static int16_t timer_index(int16_t i)
{
    if (i >= 10) i = 9;
    if (i < 0) i = 0;
    return i;
}

void start_timer(int16_t i)
{
    i = timer_index(i);
    t1[i] = time(NULL);
}

double stop_timer(int16_t i)
{
    i = timer_index(i);
    t2[i] = time(NULL);
    return difftime(t2[i], t1[i]);
}
