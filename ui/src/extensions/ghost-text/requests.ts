// One completion request to the configured provider: which address, which protocol.
import { AI_PROVIDERS, type AiProviderKey } from '../../stores/aiProviders';
import { requestAnthropic, requestGemini } from './directRequests';
import { requestOpenAiProtocol } from './openaiProtocol';
import type { Prompt } from './prompts';

/** The AI fields of the settings store, read afresh whenever they are needed. */
export interface AiSettings {
  enabled: boolean;
  provider: AiProviderKey;
  apiKey: string;
  apiEndpoint: string;
  model: string;
}

/** The fixed addresses of the four providers that do not take the endpoint setting. */
export type ProviderEndpoints = Record<Exclude<AiProviderKey, 'openai-compatible'>, string>;

export const TABLE_ENDPOINTS: ProviderEndpoints = {
  openai: AI_PROVIDERS.openai.defaultEndpoint,
  anthropic: AI_PROVIDERS.anthropic.defaultEndpoint,
  gemini: AI_PROVIDERS.gemini.defaultEndpoint,
  xai: AI_PROVIDERS.xai.defaultEndpoint,
};

/**
 * A compatible endpoint as the client's base address: a full chat-completions (or responses)
 * address and a base ending in "/v1", with or without a trailing slash, give the same base.
 */
export function normaliseEndpoint(endpoint: string): string {
  return endpoint
    .trim()
    .replace(/\/+$/, '')
    .replace(/\/chat\/completions$/, '')
    .replace(/\/responses$/, '');
}

/** The address the provider is called at; empty for a compatible provider without endpoint. */
export function providerAddress(settings: AiSettings, endpoints: ProviderEndpoints = TABLE_ENDPOINTS): string {
  return settings.provider === 'openai-compatible' ? normaliseEndpoint(settings.apiEndpoint) : endpoints[settings.provider];
}

/** Sends the prompt and answers the model's text, trimmed (empty when it gave none). */
export async function requestCompletion(
  settings: AiSettings,
  prompt: Prompt,
  signal: AbortSignal,
  endpoints: ProviderEndpoints = TABLE_ENDPOINTS,
): Promise<string> {
  const { provider, apiKey, model } = settings;
  const url = providerAddress(settings, endpoints);
  let text: string;
  if (provider === 'anthropic') text = await requestAnthropic({ url, apiKey, model, prompt, signal });
  else if (provider === 'gemini') text = await requestGemini({ url, apiKey, model, prompt, signal });
  else text = await requestOpenAiProtocol({ provider, apiKey, baseURL: url, model, prompt, signal });
  return (text ?? '').trim();
}
