// NazareneModel: the quiz model of the Nazarene rule set.  It reads games
// through the shared database connection (inside the database bracket).
#pragma once

#include "GenericModel.h"

class NazareneModel : public GenericModel
{
public:
    // Loads the newest stored game and its events.
    explicit NazareneModel(ScoreEventUploader& uploader = NoScoreEventUpload());
    int LoadGames() override;
    int LoadGame() override;
    void LoadQuizEvents(int tdrri) override;
};
