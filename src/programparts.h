#pragma once
// Installs the parts of the program that the shell reaches only through its interfaces (the main
// frame's pages, the roster loader, the quiz panels), and puts the lesson's parts together.

class LecturePage;
class OBSBasic;

void InstallProgramParts();

// The lecture window over the engine (not owned), with the lesson's services of the process (the
// API client, the roster store and tree model, the scene and camera managers, the emotion table)
// and its class: the server calls through the API client, the engine's outputs as its stream, the
// roster's students.
LecturePage *MakeLectureWindow(OBSBasic *engine);
