// The AI providers the settings offer, in the order of the provider tabs. The hosts of the
// default endpoints are configuration: change them here.

export type AiProviderKey = 'openai' | 'anthropic' | 'gemini' | 'xai' | 'openai-compatible';

export interface AiProvider {
  label: string;
  defaultModel: string;
  defaultEndpoint: string;
  keyPlaceholder: string;
  hint: string;
}

export const OPENAI_HOST = 'https://api.openai.com';
export const ANTHROPIC_HOST = 'https://api.anthropic.com';
export const GEMINI_HOST = 'https://generativelanguage.googleapis.com';
export const XAI_HOST = 'https://api.x.ai';

export const AI_PROVIDERS: Record<AiProviderKey, AiProvider> = {
  openai: {
    label: 'OpenAI',
    defaultModel: 'gpt-5.4-mini',
    defaultEndpoint: `${OPENAI_HOST}/v1`,
    keyPlaceholder: 'sk-...',
    hint: 'Direct OpenAI. GPT-5 family models use the Responses API automatically.',
  },
  anthropic: {
    label: 'Claude',
    defaultModel: 'claude-haiku-4-5',
    defaultEndpoint: `${ANTHROPIC_HOST}/v1/messages`,
    keyPlaceholder: 'sk-ant-...',
    hint: 'Anthropic Messages API. Use models like claude-haiku-4-5 or claude-sonnet-4-5.',
  },
  gemini: {
    label: 'Gemini',
    defaultModel: 'gemini-3.5-flash',
    defaultEndpoint: `${GEMINI_HOST}/v1beta`,
    keyPlaceholder: 'AIza...',
    hint: 'Google Gemini native API. Use models like gemini-3.5-flash or gemini-3.5-pro.',
  },
  xai: {
    label: 'Grok',
    defaultModel: 'grok-4.3',
    defaultEndpoint: `${XAI_HOST}/v1`,
    keyPlaceholder: 'xai-...',
    hint: 'xAI Grok via its OpenAI-compatible endpoint.',
  },
  'openai-compatible': {
    label: 'Compatible',
    defaultModel: 'gpt-4o-mini',
    defaultEndpoint: `${OPENAI_HOST}/v1/chat/completions`,
    keyPlaceholder: 'sk-...',
    hint: 'Any OpenAI-compatible endpoint (Ollama, LM Studio, OpenRouter, proxies, …).',
  },
};

export const AI_PROVIDER_KEYS = Object.keys(AI_PROVIDERS) as AiProviderKey[];

export function isAiProviderKey(value: unknown): value is AiProviderKey {
  return typeof value === 'string' && Object.hasOwn(AI_PROVIDERS, value);
}
