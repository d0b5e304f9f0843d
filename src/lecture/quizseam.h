#pragma once
// What the lecture window uses of the answer sheets, quick tests and surveys. That subsystem builds
// on this one, so it is reached through these faces: its answer-sheet manager (SheetMode) and its
// quiz panel (TestFrame) derive from them, and it installs its factories at start-up. Without
// factories a lesson has no answer-sheet manager and no quiz panels. GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>

class MessageChannelClient;

// The answer-sheet manager of one lesson.
class SheetModeBase {
public:
    virtual ~SheetModeBase() = default;
    virtual bool IsQuestionPosted() const = 0;   // a posted question is open
};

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
    // SheetMode(client, planId, no parent); the lecture window owns the result.
    std::function<std::unique_ptr<SheetModeBase>(MessageChannelClient *client, int planId)> sheetMode;
    // A TestFrame over the preview holding one SurveyPage; the factory gives it its parent.
    std::function<QuizPanel *(QWidget *preview)> surveyFrame;
    // A TestFrame over the preview holding a PreparedQuestion and a QuickTest.
    std::function<QuizPanel *(QWidget *preview)> quickTestFrame;
};

void SetQuizFactories(QuizFactories factories);
const QuizFactories &GetQuizFactories();
