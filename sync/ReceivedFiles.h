// The files attached to one received logon message (a request on the server, a response on a
// device). Each arrives in a file of its own (a new, private file beside its destination) and
// takes its destination's place only when the receiver keeps it, so a message that is cut off,
// refused or served by another connection never overwrites what came before. A file left
// behind is deleted with the object.
//
// One request, one thread.
#pragma once

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

class ReceivedFiles {
 public:
  ReceivedFiles() = default;
  ReceivedFiles(const ReceivedFiles&) = delete;
  ReceivedFiles& operator=(const ReceivedFiles&) = delete;
  ~ReceivedFiles() { Discard(); }

  // A private file in the destination's folder for the attachment of that wire name, which is
  // to end at the destination; empty when it cannot be made (the bytes are then dropped). Of
  // several attachments of one name the last is kept.
  NX_Path Receive(const NX_String& wireName, const NX_Path& destination);
  bool Has(const NX_String& wireName) const;
  // The private file of the attachment of that wire name that counts (the last); empty when
  // none came.
  NX_Path Received(const NX_String& wireName) const;
  // Deletes the attachments of that wire name: they never take a place.
  void Drop(const NX_String& wireName);

  // Puts every attachment in its destination's place; the first failure stops it (the others
  // are deleted with the object).
  bool KeepAll(NX_Status& status);
  // Deletes every attachment still waiting.
  void Discard();
  // Removes the private files of the server's transfers that a stopped process left in the
  // folder (received attachments "Rcv????.tmp", transfer files being written "Tfr????.tmp").
  // Called when the server starts in a process, before any connection can make one.
  static void RemoveLeftovers(const NX_Path& folder);

 private:
  struct File {
    NX_String wireName;
    NX_Path received;
    NX_Path destination;
  };
  std::vector<File> m_files;
};
