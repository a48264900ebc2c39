#pragma once
#include <string>

// The addresses the share window hands to the shell, and the rules of its
// message box. Texts are in the system's 8-bit encoding; the message box's
// lines are separated by CR LF.

inline constexpr const char* MessagePlaceholder = "<type your message here>";
inline constexpr const char* ShareMailSubject = "Shared on Quorbel";

// The picture's link: the site base address, "/m" and the image id.
std::string PictureLink(const std::string& imageId);

// The service's share redirect for one of the share codes "FBOOK", "TWITTER",
// "DIGG", "STUMBLE" and "REDDIT". The image id (a value from the service) and
// the message go into the query percent-encoded; Reddit's address carries no
// message. Any other code is a programming fault: std::invalid_argument.
std::string ShareRedirect(const std::string& imageId, const std::string& shareCode, const std::string& message);

// A new e-mail with the fixed subject and the given body, both percent-encoded.
std::string ShareMailAddress(const std::string& body);

// The message box is emptied entirely when its text holds the placeholder anywhere.
bool ContainsPlaceholder(const std::string& text);

// The e-mail puts the link in as a new first line above what the box held.
std::string WithLinkOnTop(const std::string& link, const std::string& text);

// The text box keeps its lines apart with LF; the message and the e-mail body
// separate them with CR LF.
std::string LinesWithCrLf(const std::string& lfText);
std::string LinesWithLf(const std::string& crLfText);
