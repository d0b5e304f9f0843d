#include "quizpanels.h"

#include "preparedquestion.h"
#include "quicktest.h"
#include "surveypage.h"
#include "testframe.h"

QuizFactories QuizPanelFactories()
{
    QuizFactories factories;
    factories.surveyFrame = [](QWidget *preview) -> QuizPanel * {
        auto *frame = new TestFrame(preview);
        auto *survey = new SurveyPage(nullptr);
        frame->SetPages({{survey->GetTypeButton(), survey}});
        return frame;
    };
    factories.quickTestFrame = [](QWidget *preview) -> QuizPanel * {
        auto *frame = new TestFrame(preview);
        auto *prepared = new PreparedQuestion(nullptr);
        auto *quick = new QuickTest(nullptr);
        frame->SetPages({{prepared->GetTypeButton(), prepared}, {quick->GetTypeButton(), quick}});
        return frame;
    };
    return factories;
}
