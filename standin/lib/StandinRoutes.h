#pragma once

#include <QString>

namespace httplib {
class Server;
}

namespace standin {

class StandinContext;

// Each family of endpoints registers its routes and creates its tables here.
void registerHealthRoutes(httplib::Server& server, StandinContext& context);
void registerSyncRoutes(httplib::Server& server, StandinContext& context);
void registerLibraryRoutes(httplib::Server& server, StandinContext& context);
// Called by registerLibraryRoutes: the presigned upload, the file links and the conversion.
void registerUploadRoutes(httplib::Server& server, StandinContext& context);
void registerFileRoutes(httplib::Server& server, StandinContext& context);
void registerConvertRoutes(httplib::Server& server, StandinContext& context);
void registerIdentityRoutes(httplib::Server& server, StandinContext& context);
void registerAccountRoutes(httplib::Server& server, StandinContext& context);
// Case-law search, judgments, their PDFs and saving a judgment into a space.
void registerCaseLawRoutes(httplib::Server& server, StandinContext& context);
// The statute corpus (sample Acts) and saving a section into a space.
void registerStatuteRoutes(httplib::Server& server, StandinContext& context);
// The AI question stream, answered from the passages of the caller's own space.
void registerAskRoutes(httplib::Server& server, StandinContext& context);
// The four case-intelligence actions on a case of the caller's.
void registerCaseIntelRoutes(httplib::Server& server, StandinContext& context);

// Seeds the demo account and its data (tavrin-standin --demo).
void seedDemoData(StandinContext& context);
// Creates the demo sign-in account (identity side) and returns its user id.
QString seedDemoAccount(StandinContext& context);

} // namespace standin
