/*
 * Supplies the functions that build a lesson's survey and quick-test panels, each a frame on the
 * given preview filled with pages and their type buttons. They capture nothing: preview and
 * manager arrive with each call, so one set serves successive lessons.
 */
#include "quizpanels.h"

#include "preparedquestion.h"
#include "quicktest.h"
#include "surveypage.h"
#include "testframe.h"

QuizFactories QuizPanelFactories()
{
    QuizFactories factories;
    factories.surveyFrame = [](QWidget *preview, SheetMode *manager) -> QuizPanel * {
        auto *frame = new TestFrame(preview);
        auto *survey = new SurveyPage(manager, nullptr);
        frame->SetPages({{survey->GetTypeButton(), survey}});
        return frame;
    };
    factories.quickTestFrame = [](QWidget *preview, SheetMode *manager) -> QuizPanel * {
        auto *frame = new TestFrame(preview);
        auto *prepared = new PreparedQuestion(manager, nullptr);
        auto *quick = new QuickTest(manager, nullptr);
        frame->SetPages({{prepared->GetTypeButton(), prepared}, {quick->GetTypeButton(), quick}});
        return frame;
    };
    return factories;
}
