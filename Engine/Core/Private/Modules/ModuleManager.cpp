/*
 * Keeps a process-wide registry of modules, each record pairing a name with an initializer that
 * creates the module object. Registering only stores the initializer; LoadModule creates the
 * module on first request, stamps it with an increasing load order and calls StartupModule.
 * UnloadModule runs PreUnloadCallback then ShutdownModule and destroys the object but keeps the
 * record, so the module can be loaded again. Records are held through unique_ptr, so record
 * pointers stay valid as the vector grows, and the public methods that touch Records take Mutex.
 */
#include "Modules/ModuleManager.h"

#include <algorithm>

namespace
{
	// Case-insensitive match where '*' matches any run of characters, including none, and '?'
	// exactly one, so "core*" matches "CoreUObject" and "?ore" matches "Core".
	bool WildcardMatch(const TCHAR* Pattern, const TCHAR* Text)
	{
		if (*Pattern == 0)
		{
			return *Text == 0;
		}
		if (*Pattern == u'*')
		{
			return WildcardMatch(Pattern + 1, Text) || (*Text != 0 && WildcardMatch(Pattern, Text + 1));
		}
		if (*Text != 0 && (*Pattern == u'?' || FChar::ToLower(*Pattern) == FChar::ToLower(*Text)))
		{
			return WildcardMatch(Pattern + 1, Text + 1);
		}
		return false;
	}
}

FModuleManager& FModuleManager::Get()
{
	static FModuleManager Manager;
	return Manager;
}

FModuleManager::FModuleRecord* FModuleManager::FindRecord(FName InModuleName)
{
	for (const std::unique_ptr<FModuleRecord>& Record : Records)
	{
		if (Record->Name == InModuleName)
		{
			return Record.get();
		}
	}
	return nullptr;
}

const FModuleManager::FModuleRecord* FModuleManager::FindRecord(FName InModuleName) const
{
	return const_cast<FModuleManager*>(this)->FindRecord(InModuleName);
}

void FModuleManager::RegisterStaticallyLinkedModule(FName InModuleName, FInitializeStaticallyLinkedModule InInitializer)
{
	std::lock_guard Lock(Mutex);
	// Registering a name again replaces its initializer but leaves an already loaded module in
	// place.
	if (FModuleRecord* Existing = FindRecord(InModuleName))
	{
		Existing->Initializer = InInitializer;
		return;
	}
	auto Record = std::make_unique<FModuleRecord>();
	Record->Name = InModuleName;
	Record->Initializer = InInitializer;
	Records.push_back(std::move(Record));
}

bool FModuleManager::ModuleExists(const TCHAR* ModuleName) const
{
	const FName Name(ModuleName, FNAME_Find); // looking up never adds the name
	std::lock_guard Lock(Mutex);
	// A name never seen resolves to None under FNAME_Find and so counts as absent.
	return !Name.IsNone() && FindRecord(Name) != nullptr;
}

bool FModuleManager::IsModuleLoaded(FName InModuleName) const
{
	std::lock_guard Lock(Mutex);
	const FModuleRecord* Record = FindRecord(InModuleName);
	return Record && Record->Module;
}

IModuleInterface* FModuleManager::LoadModule(FName InModuleName)
{
	std::lock_guard Lock(Mutex);
	FModuleRecord* Record = FindRecord(InModuleName);
	// Unknown names and records without an initializer give null and create nothing; a loaded
	// module is returned as is.
	if (!Record || !Record->Initializer)
	{
		return nullptr;
	}
	if (!Record->Module)
	{
		Record->Module.reset(Record->Initializer());
		// A module that is unloaded and loaded again gets a new, later LoadOrder.
		Record->LoadOrder = NextLoadOrder++;
		Record->Module->StartupModule();
	}
	return Record->Module.get();
}

IModuleInterface& FModuleManager::LoadModuleChecked(FName InModuleName)
{
	IModuleInterface* Module = LoadModule(InModuleName);
	checkf(Module != nullptr, TEXT("Module '%s' could not be loaded"), *InModuleName.ToString());
	return *Module;
}

IModuleInterface* FModuleManager::GetModule(FName InModuleName)
{
	std::lock_guard Lock(Mutex);
	FModuleRecord* Record = FindRecord(InModuleName);
	return Record ? Record->Module.get() : nullptr;
}

bool FModuleManager::UnloadModule(FName InModuleName, bool bIsShutdown)
{
	(void)bIsShutdown;
	std::lock_guard Lock(Mutex);
	FModuleRecord* Record = FindRecord(InModuleName);
	if (!Record || !Record->Module)
	{
		return false;
	}
	Record->Module->PreUnloadCallback();
	Record->Module->ShutdownModule();
	Record->Module.reset();
	return true;
}

void FModuleManager::UnloadModulesAtShutdown()
{
	std::lock_guard Lock(Mutex);
	std::vector<FModuleRecord*> Loaded;
	for (const std::unique_ptr<FModuleRecord>& Record : Records)
	{
		if (Record->Module)
		{
			Loaded.push_back(Record.get());
		}
	}
	// Highest LoadOrder first, so modules are unloaded in reverse of the order they were loaded.
	std::sort(Loaded.begin(), Loaded.end(), [](const FModuleRecord* A, const FModuleRecord* B) { return A->LoadOrder > B->LoadOrder; });
	for (FModuleRecord* Record : Loaded)
	{
		UnloadModule(Record->Name, true);
	}
}

void FModuleManager::FindModules(const TCHAR* WildcardWithoutExtension, TArray<FName>& OutModules) const
{
	std::lock_guard Lock(Mutex);
	OutModules.Reset();
	for (const std::unique_ptr<FModuleRecord>& Record : Records)
	{
		if (WildcardMatch(WildcardWithoutExtension ? WildcardWithoutExtension : TEXT("*"), *Record->Name.ToString()))
		{
			OutModules.Add(Record->Name);
		}
	}
}
