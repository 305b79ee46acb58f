// NazareneModel: the quiz model of the Nazarene rule set.  It reads games
// through the shared database connection (inside the database bracket).
#pragma once

#include "GenericModel.h"

class NazareneModel : public GenericModel
{
public:
    // Loads the newest stored game and its events, unless told to load
    // nothing (the live model, whose quiz the tournament's load chooses).
    explicit NazareneModel(ScoreEventUploader& uploader = NoScoreEventUpload(),
                         StartLoad start = StartLoad::NewestQuiz);
    int LoadGames() override;
    int LoadGame() override;
    void LoadQuizEvents(int tdrri) override;
    void LoadStoredQuiz(int tdrri, const std::function<void()>& between) override;
};
