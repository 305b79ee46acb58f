// WesleyanModel: the quiz model of the Wesleyan rule set.  It reads games
// through a private connection of its own for each read, without the
// database mutex.
#pragma once

#include "GenericModel.h"

class WesleyanModel : public GenericModel
{
public:
    // Loads the newest stored game and its events, unless told to load
    // nothing (the live model, whose quiz the tournament's load chooses).
    explicit WesleyanModel(ScoreEventUploader& uploader = NoScoreEventUpload(),
                         StartLoad start = StartLoad::NewestQuiz);
    int LoadGames() override;
    int LoadGame() override;
    void LoadQuizEvents(int tdrri) override;
};
