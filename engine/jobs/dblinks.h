// TDBLinks: a job's DBLinks in order, each line keyed by its DBLink's name.
//
// The list shares its DBLinks (std::shared_ptr<TDBLink>) with the chart connections that
// carry them and with other lists; the inner string list's object pointer of a line is the
// raw pointer of the DBLink held for it, kept in step by the operations below. Reading a list
// from a stream takes the DBLinks read into shared ownership at once. Change the lines only
// through this class: the inherited line operations that drop lines leave their DBLinks held
// until the next Clear, Delete or SetObj.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/jobs/dblink.h"
#include "persistence/stored_str_list.h"

class TDBLinks : public TStoredStrList {
 public:
  TDBLinks() = default;
  // Releases the DBLinks; the last holder of each frees it.
  ~TDBLinks() override;

  // The one stored property, "List", as the stored string list writes it.
  void EnumrateProperties(TPropProcessor& Proc, TEnumMode Mode) override;

  TDBLink* GetObj(int Index) const override;
  std::shared_ptr<TDBLink> GetDBLink(int Index) const;
  // The raw forms share a DBLink that a shared_ptr already holds and adopt one that none
  // holds. Obj must be a TDBLink or null (EConvertError otherwise).
  void SetObj(int Index, TBaseObject* Obj) override;
  int AddObject(std::string_view Name, TBaseObject* Obj) override;
  void InsertObject(int Index, std::string_view Name, TBaseObject* Obj) override;
  // Appends Link under Name, or under its own name.
  int AddDBLink(std::string_view Name, std::shared_ptr<TDBLink> Link);
  int AddDBLink(std::shared_ptr<TDBLink> Link);
  // Removes lines and releases their DBLinks (hide the inherited forms, which keep them).
  void Clear();
  void Delete(int Index);

  // From another TDBLinks: the list is cleared, then holds for every DBLink of Source, in
  // order, a new DBLink made with Assign, keyed by its name. Any other source: inherited.
  void Assign(const TBaseObject& Source) override;
  // Copying lines would free DBLinks that are shared: not offered.
  void Assign(const TStringList& Source) = delete;
  // The same count and every pair at the same position EqualTo.
  bool EqualTo(const TDBLinks& Other) const;

  // The last DBLink whose source is named SourceName and whose target TargetName; null if
  // none.
  std::shared_ptr<TDBLink> FindDBLink(std::string_view SourceName,
                                      std::string_view TargetName) const;
  // Its index; -1 if none.
  int FindDBLinkIndex(std::string_view SourceName, std::string_view TargetName) const;
  // DBLinks that are running (jsStart or jsRunning).
  int GetRunningCount() const;

 private:
  // The shared pointer for a DBLink given raw: the one that already holds it, or a new one.
  static std::shared_ptr<TDBLink> ShareOf(TBaseObject* Obj);
  void Hold(const std::shared_ptr<TDBLink>& Link);
  // Releases the DBLinks that no line carries any more.
  void Prune();
  // Takes the lines and DBLinks of a list read from a stream.
  void AdoptRead(std::unique_ptr<TObject> List);

  std::unordered_map<const TDBLink*, std::shared_ptr<TDBLink>> FHeld;
  friend class TDBLinksSlot;
};
