#pragma once
// Moves the live AI connection: to a saved server, to a provider with its
// remembered model, off a server about to be deleted; and guards the step to
// the cloud. A switch to anything but the local model server while cloud
// consent was never given is held back until the user answers: allowed, it is
// applied; declined, the previous connection stays installed and nothing is
// sent. Also the small rules that choose models.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/AIConnection/CloudConsent.hpp"
#include "App/Settings/SettingsApplier.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServer.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Route/AIReadiness.hpp"

namespace korvex {

class ConnectionSwitcher {
 public:
  static constexpr const char* consentDefaultsKey = "korvex.cloudConsentGiven";
  using ProviderType = LLMProviderFactory::ProviderType;

  struct Services {
    ConfigurationManager& configuration;
    AppDefaults& defaults;
    SettingsApplier& settings;
    std::function<std::vector<CustomServer>()> savedServers;
    // The readiness driver's; each may be unset.
    std::function<void(ReadinessTrigger)> requestReadinessCheck;
    std::function<void()> consentGivenWithoutCheck;
    // Lists the provider's models and replaces one it does not offer.
    std::function<void(const std::string& providerType)> validateModel;
    // After consent was recorded (the cloud lists may be fetched now).
    std::function<void()> consentGiven;
  };

  struct ConsentRequest {
    CloudConsentAlertPlan::Origin origin = CloudConsentAlertPlan::Origin::switchConnection;
    ProviderType providerType = ProviderType::ollama;
    std::optional<std::string> connectionName;
    bool operator==(const ConsentRequest&) const = default;
  };

  explicit ConnectionSwitcher(Services services) : s_(std::move(services)) {}

  bool cloudConsentGiven() const { return s_.defaults.boolean(consentDefaultsKey); }
  // Set while the consent alert is to be shown.
  const std::optional<ConsentRequest>& cloudConsentRequest() const { return consentRequest_; }
  std::function<void()> onConsentRequestChange;

  void switchTo(const CustomServer& server, const std::string& model,
                CloudConsentAlertPlan::Origin origin = CloudConsentAlertPlan::Origin::switchConnection);
  // The general switch: the provider type with `model`, off any saved server.
  void switchTo(const std::string& providerType, const std::string& model,
                CloudConsentAlertPlan::Origin origin = CloudConsentAlertPlan::Origin::switchConnection);
  void switchToProvider(const std::string& providerType);
  // The managed engine's model, while it is the live provider; blanks and the configured model do nothing.
  void switchMLXModel(const std::string& model);
  void setActiveModel(const std::string& model) { switchTo(std::string("ollama"), model); }
  std::optional<std::string> lastModel(const std::string& providerType) const;
  bool followResavedServer(const CustomServer& server, const std::optional<CustomServer>& old);
  bool repointLiveConnection(const Uuid& beforeDeleting,
                             const std::function<void(const std::string&)>& switchProvider = {});

  // The name the user knows a connection by: its saved server's, else its provider's.
  std::string connectionName(const LLMConfiguration& llm) const;

  void presentCloudConsent(CloudConsentAlertPlan::Origin origin, const std::string& providerType);
  // "Use the cloud model": consent recorded, a held-back switch applied.
  void acknowledgeCloudConsent(bool checkPending);
  // Dismissed: the held-back switch is dropped.
  void declineCloudConsent();
  // "Use local instead": a held-back switch is dropped and the connection
  // stays as it was; with none held, the live cloud connection gives way to
  // the local model server.
  void useLocalInstead();

  // The key with which `type`'s model list is fetched under `llm`: a saved
  // server's own (the placeholder when it needs none, and only while its
  // address keeps the live address's origin), a preset's, or the provider's.
  // A read that finds nothing counts as no key.
  using KeyReader = std::function<APIKeyStore::KeyReadOutcome(const std::string& account)>;
  static std::optional<std::string> modelRefreshKey(ProviderType type, const LLMConfiguration& llm,
                                                    const KeyReader& readKey, const std::vector<CustomServer>& servers);
  // Working now, or a stored "working" record of the live connection not dated in the future.
  static bool activeConnectionHasAnswered(const AIReadiness& readiness, const AppDefaults& defaults,
                                          const LLMConfiguration& llm, ReadinessTime now);
  static bool bindsNamedServer(const LLMConfiguration& llm);
  static std::vector<std::string> chatModels(const std::vector<std::string>& models, ProviderType type);
  static std::optional<std::string> newestClaudeModel(const std::vector<std::string>& models);
  static std::string preferredModel(const std::vector<std::string>& models, ProviderType type);
  static std::optional<std::string> ollamaAutoPick(const std::vector<std::string>& installed,
                                                   const std::string& active);
  static std::string providerUnavailableNotice(const std::string& providerType, std::exception_ptr error);

 private:
  struct Pending {
    Configuration configuration;
    std::function<void()> then;
  };
  void switchToServer(const CustomServer& server, const std::string& model, CloudConsentAlertPlan::Origin origin,
                      std::function<void()> then);
  // Applies at once, or holds the switch back for consent.
  void apply(Configuration configuration, CloudConsentAlertPlan::Origin origin, std::function<void()> then = {});

  Services s_;
  std::optional<ConsentRequest> consentRequest_;
  std::optional<Pending> pending_;
};

}  // namespace korvex
