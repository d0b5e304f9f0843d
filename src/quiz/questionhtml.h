#pragma once
// The options of a prepared question as rich text: one row per option with its letter's picture,
// green where the question's answer holds that letter. The option texts come from the server
// and are escaped.

#include "questionrecords.h"

#include <QString>

QString QuestionOptionsHtml(const Question &question);
