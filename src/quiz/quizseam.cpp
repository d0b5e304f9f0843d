/*
 * Holds the program's one set of quiz factories, empty until SetQuizFactories() replaces it as a
 * whole.
 */
#include "quizseam.h"

namespace {

QuizFactories &factories()
{
    static QuizFactories instance;
    return instance;
}

} // namespace

void SetQuizFactories(QuizFactories newFactories) { factories() = std::move(newFactories); }
const QuizFactories &GetQuizFactories() { return factories(); }
