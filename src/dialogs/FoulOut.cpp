/*
 * Reads the pending foul-out team and seat from the global controller and shows the room message
 * in that team's colour. TakeOutOfPlay then chooses between substitution and switching the seat
 * off. The reset steps at the end run whether or not a foul-out was pending.
 */
#include "FoulOut.h"

#include "GenericController.h"
#include "GenericModel.h"
#include "GenericMsgDialog.h"
#include "RoomView.h"
#include "SeatInterface.h"

namespace {

// Zero-based index of a team's fifth quizzer.
constexpr int kSubstituteSeat = 4;

// A tournament quiz brings in the fifth quizzer when there is one still in
// play; otherwise the fouled-out seat stops jumping.
void TakeOutOfPlay(GenericController& controller, GenericModel& model, int team, int seat)
{
    const bool tournament = model.GetRulesMethod().IsSameAs("Tournament", false);
    // The substitute counts as available only when it has a name and is not quizzed, errored or
    // fouled out.
    const bool substituteInPlay = !model.GetQuizzerName(team, kSubstituteSeat).empty()
                                  && !controller.IsQuizzedOut(team, kSubstituteSeat)
                                  && !controller.IsErroredOut(team, kSubstituteSeat)
                                  && !controller.IsFouledOut(team, kSubstituteSeat);
    // Outside tournament rules, or with no available substitute, the seat is disabled in the
    // team's seat set instead. Nothing happens when there is no seat interface.
    if (tournament && substituteInPlay)
        controller.Substitute(team, seat);
    else if (theSeatInterface != nullptr)
        theSeatInterface->SetSeatEnabled(model.GetTeamSeatSet(team), seat, false);
}

} // namespace

void HandleFoulOut()
{
    if (theController == nullptr || theModel == nullptr)
        return;
    GenericController& controller = *theController;
    GenericModel& model = *theModel;

    if (controller.IsFoulOutPending()) {
        const int team = controller.GetFoulOutTeam();
        const int seat = controller.GetFoulOutSeat();
        const RoomColour colour = RoomViewOrNull().GetTeamColour(model.GetTeamSeatSet(team));
        ShowRoomMessage(_("Foul Out!"), _("Foul out"), RoomColourToWx(colour));
        TakeOutOfPlay(controller, model, team, seat);
    }

    controller.ClearFoulOut();
    controller.Rescore(0);
    controller.RefreshEnabledSeats();
    RoomViewOrNull().RefreshRoom();
}
