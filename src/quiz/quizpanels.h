#pragma once
// The two quiz panels the lecture window makes at every lesson set-up: the survey panel with its
// survey page, and the quick-test panel with the prepared-question and quick-test pages. Each
// page acts on the manager of the lesson that is being set up, which the window hands in.

#include "quizseam.h"

QuizFactories QuizPanelFactories();
