#pragma once
// The quiz panels the lecture window puts over its preview, as the window sees them: a panel, and
// the factories installed at start-up that make the lesson's panels. The window hands each
// factory its preview and the lesson's answer-sheet manager, which the panel's pages act on.
// Without factories a lesson has no quiz panels. GUI thread only.

#include <QWidget>

#include <functional>

class SheetMode;

// A quiz panel over the preview.
class QuizPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool IsTesting() const = 0;   // one of its pages is busy (a survey or a test runs)

Q_SIGNALS:
    void collpaseRequest();   // the panel asks to be closed
};

struct QuizFactories {
    // A TestFrame over the preview holding one SurveyPage; the factory gives it its parent.
    std::function<QuizPanel *(QWidget *preview, SheetMode *manager)> surveyFrame;
    // A TestFrame over the preview holding a PreparedQuestion and a QuickTest.
    std::function<QuizPanel *(QWidget *preview, SheetMode *manager)> quickTestFrame;
};

void SetQuizFactories(QuizFactories factories);
const QuizFactories &GetQuizFactories();
