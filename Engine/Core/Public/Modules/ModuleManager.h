// FModuleManager and IMPLEMENT_MODULE.
//
// Stand-in: every module is statically linked. IMPLEMENT_MODULE registers a factory under the
// module's name during static initialisation; LoadModule creates the module object on first use
// and calls StartupModule. Note that a static library's object file holding IMPLEMENT_MODULE is
// only linked in when something references it: IMPLEMENT_MODULE_<Name>() is a function to call
// (or link with --whole-archive) for that.
#pragma once

#include "Containers/Array.h"
#include "HAL/Platform.h"
#include "Modules/ModuleInterface.h"
#include "UObject/NameTypes.h"

#include <memory>
#include <mutex>
#include <vector>

/** Expands to nothing: allocations are not routed to an engine allocator in the stand-in. */
#define REPLACEMENT_OPERATOR_NEW_AND_DELETE

class FModuleManager
{
public:
	using FInitializeStaticallyLinkedModule = IModuleInterface* (*)();

	[[nodiscard]] CORE_API static FModuleManager& Get();

	CORE_API void RegisterStaticallyLinkedModule(FName InModuleName, FInitializeStaticallyLinkedModule InInitializer);

	/** True when a module of this name is registered (the stand-in's "module file exists"). */
	[[nodiscard]] CORE_API bool ModuleExists(const TCHAR* ModuleName) const;
	[[nodiscard]] CORE_API bool IsModuleLoaded(FName InModuleName) const;

	/** Creates and starts the module if needed; null when no such module is registered. */
	CORE_API IModuleInterface* LoadModule(FName InModuleName);
	CORE_API IModuleInterface& LoadModuleChecked(FName InModuleName);
	/** The loaded module or null. */
	[[nodiscard]] CORE_API IModuleInterface* GetModule(FName InModuleName);

	/** PreUnloadCallback, ShutdownModule, then destroys the module object. */
	CORE_API bool UnloadModule(FName InModuleName, bool bIsShutdown = false);
	/** Unloads every loaded module, most recently loaded first. */
	CORE_API void UnloadModulesAtShutdown();

	/** Names of registered modules matching a wildcard ('*' and '?'). */
	CORE_API void FindModules(const TCHAR* WildcardWithoutExtension, TArray<FName>& OutModules) const;

	template <typename TModuleInterface>
	static TModuleInterface& LoadModuleChecked(FName InModuleName)
	{
		return static_cast<TModuleInterface&>(Get().LoadModuleChecked(InModuleName));
	}

	template <typename TModuleInterface>
	static TModuleInterface* LoadModulePtr(FName InModuleName)
	{
		return static_cast<TModuleInterface*>(Get().LoadModule(InModuleName));
	}

	template <typename TModuleInterface>
	static TModuleInterface& GetModuleChecked(FName InModuleName)
	{
		IModuleInterface* Module = Get().GetModule(InModuleName);
		checkf(Module != nullptr, TEXT("Module is not loaded"));
		return static_cast<TModuleInterface&>(*Module);
	}

	template <typename TModuleInterface>
	static TModuleInterface* GetModulePtr(FName InModuleName)
	{
		return static_cast<TModuleInterface*>(Get().GetModule(InModuleName));
	}

private:
	FModuleManager() = default;

	struct FModuleRecord
	{
		FName Name;
		FInitializeStaticallyLinkedModule Initializer = nullptr;
		std::unique_ptr<IModuleInterface> Module;
		int32 LoadOrder = 0;
	};

	FModuleRecord* FindRecord(FName InModuleName);
	const FModuleRecord* FindRecord(FName InModuleName) const;

	mutable std::recursive_mutex Mutex;
	std::vector<std::unique_ptr<FModuleRecord>> Records;
	int32 NextLoadOrder = 0;
};

/** Registers a module class under a name at static initialisation. */
template <class ModuleClass>
class FStaticallyLinkedModuleRegistrant
{
public:
	explicit FStaticallyLinkedModuleRegistrant(const TCHAR* InModuleName)
	{
		FModuleManager::Get().RegisterStaticallyLinkedModule(FName(InModuleName), &InitializeModule);
	}

private:
	static IModuleInterface* InitializeModule() { return new ModuleClass(); }
};

/** The default module: does nothing at start-up and shut-down. */
class FDefaultModuleImpl : public IModuleInterface
{
};

class FDefaultGameModuleImpl : public FDefaultModuleImpl
{
public:
	bool IsGameModule() const override { return true; }
};

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName)                                                    \
	static FStaticallyLinkedModuleRegistrant<ModuleImplClass> ModuleRegistrant##ModuleName(TEXT(#ModuleName)); \
	extern "C" void IMPLEMENT_MODULE_##ModuleName() {}

#define IMPLEMENT_GAME_MODULE(ModuleImplClass, ModuleName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)
#define IMPLEMENT_PRIMARY_GAME_MODULE(ModuleImplClass, ModuleName, GameName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)
