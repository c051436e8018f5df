// Anthropic and Gemini are called with plain HTTPS requests from the page, with their own headers.
import type { Prompt } from './prompts';
import { errorFromResponse } from './providerError';

export interface DirectRequest {
  url: string;
  apiKey: string;
  model: string;
  prompt: Prompt;
  signal: AbortSignal;
}

async function postJson(url: string, headers: Record<string, string>, body: unknown, signal: AbortSignal): Promise<unknown> {
  const response = await fetch(url, { method: 'POST', headers, body: JSON.stringify(body), signal });
  if (!response.ok) throw await errorFromResponse(response);
  return response.json();
}

type Part = { type?: unknown; text?: unknown };

const partsOf = (value: unknown): Part[] =>
  Array.isArray(value) ? value.filter((p): p is Part => typeof p === 'object' && p !== null) : [];

/** Messages API: the text of the first text block of the answer. */
export async function requestAnthropic({ url, apiKey, model, prompt, signal }: DirectRequest): Promise<string> {
  const headers = {
    'content-type': 'application/json',
    'x-api-key': apiKey,
    'anthropic-version': '2023-06-01',
    'anthropic-dangerous-direct-browser-access': 'true',
  };
  const body = {
    model,
    max_tokens: prompt.maxTokens,
    temperature: prompt.temperature,
    system: prompt.system,
    messages: [{ role: 'user', content: prompt.user }],
  };
  const data = (await postJson(url, headers, body, signal)) as { content?: unknown } | null;
  const text = partsOf(data?.content).find((p) => p.type === 'text')?.text;
  return typeof text === 'string' ? text : '';
}

/** The `generateContent` address of a model under the API base. */
export function geminiUrl(base: string, model: string): string {
  return `${base.replace(/\/+$/, '')}/models/${encodeURIComponent(model)}:generateContent`;
}

/** generateContent: the texts of every part of the first candidate, joined. */
export async function requestGemini({ url, apiKey, model, prompt, signal }: DirectRequest): Promise<string> {
  const headers = { 'content-type': 'application/json', 'x-goog-api-key': apiKey };
  const body = {
    systemInstruction: { parts: [{ text: prompt.system }] },
    contents: [{ role: 'user', parts: [{ text: prompt.user }] }],
    generationConfig: { maxOutputTokens: prompt.maxTokens, temperature: prompt.temperature },
  };
  const data = (await postJson(geminiUrl(url, model), headers, body, signal)) as { candidates?: unknown } | null;
  const first = Array.isArray(data?.candidates) ? (data.candidates[0] as { content?: { parts?: unknown } } | undefined) : undefined;
  return partsOf(first?.content?.parts)
    .map((p) => (typeof p.text === 'string' ? p.text : ''))
    .join('');
}
