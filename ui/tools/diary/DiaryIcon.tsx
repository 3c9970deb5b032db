// The small generated picture of an entry or a review: a rounded tile, a soft
// disc and a motif for the kind its text suggests, in that kind's colours.
import type { JSX } from "solid-js";
import { iconColours, iconKind, iconSeed, type IconColours, type IconKind } from "./rules";
import type { DiaryContent } from "../../core/api/types";

type Motif = (c: IconColours) => JSX.Element;

const stroke = (color: string, width = 1.6) => ({
  fill: "none",
  stroke: color,
  "stroke-width": width,
  "stroke-linecap": "round" as const,
  "stroke-linejoin": "round" as const,
});

const MOTIFS: Record<IconKind, Motif> = {
  health: (c) => (
    <>
      <path d="M16 23.5 C9 19 8 14.5 10.5 12.2 C12.6 10.4 15 11.4 16 13.2 C17 11.4 19.4 10.4 21.5 12.2 C24 14.5 23 19 16 23.5Z" fill={c.primary} />
      <path d="M11 17 h3 l1.2 -2.2 l1.8 4 l1.2 -1.8 h2.8" {...stroke(c.deep, 1.3)} />
    </>
  ),
  food: (c) => (
    <>
      <path d="M8.5 16 h15 a7.5 7 0 0 1 -15 0Z" fill={c.primary} />
      <path d="M8 16 h16" {...stroke(c.deep)} />
      <path d="M13 13 c0 -2 2 -2 2 -4 M17.5 13 c0 -2 2 -2 2 -4" {...stroke(c.secondary, 1.3)} />
    </>
  ),
  agent: (c) => (
    <>
      <rect x="9.5" y="12" width="13" height="10" rx="3" fill={c.primary} />
      <path d="M16 12 v-3" {...stroke(c.deep)} />
      <circle cx="16" cy="8.3" r="1.3" fill={c.secondary} />
      <circle cx="13.3" cy="16.6" r="1.4" fill={c.deep} />
      <circle cx="18.7" cy="16.6" r="1.4" fill={c.deep} />
      <path d="M13.5 19.7 h5" {...stroke(c.deep, 1.2)} />
    </>
  ),
  work: (c) => (
    <>
      <rect x="8.5" y="12.5" width="15" height="10" rx="2" fill={c.primary} />
      <path d="M13 12.5 v-2 a1.5 1.5 0 0 1 1.5 -1.5 h3 a1.5 1.5 0 0 1 1.5 1.5 v2" {...stroke(c.deep)} />
      <path d="M8.5 16.5 h15" {...stroke(c.deep, 1.2)} />
      <rect x="14.5" y="15.3" width="3" height="2.4" rx="0.6" fill={c.secondary} />
    </>
  ),
  film: (c) => (
    <>
      <rect x="8.5" y="10" width="15" height="12" rx="2" fill={c.primary} />
      <path d="M11 10 v12 M21 10 v12" {...stroke(c.deep, 1.2)} />
      <path d="M14.5 13.5 v5 l4 -2.5Z" fill={c.deep} />
    </>
  ),
  loop: (c) => (
    <>
      <path d="M10 15 a6 6 0 0 1 10.5 -3.5" {...stroke(c.primary, 2.2)} />
      <path d="M22 17 a6 6 0 0 1 -10.5 3.5" {...stroke(c.secondary, 2.2)} />
      <path d="M21.5 8.5 v3.5 h-3.5" {...stroke(c.deep, 1.6)} />
      <path d="M10.5 23.5 v-3.5 h3.5" {...stroke(c.deep, 1.6)} />
    </>
  ),
  chart: (c) => (
    <>
      <rect x="10" y="16" width="3" height="6" rx="0.8" fill={c.secondary} />
      <rect x="14.5" y="12.5" width="3" height="9.5" rx="0.8" fill={c.primary} />
      <rect x="19" y="9.5" width="3" height="12.5" rx="0.8" fill={c.deep} />
      <path d="M8.5 23 h15" {...stroke(c.deep, 1.2)} />
    </>
  ),
  factory: (c) => (
    <>
      <path d="M8.5 23 v-8 l4 -2.5 v2.5 l4 -2.5 v2.5 l4 -2.5 v-4 h3 v14.5Z" fill={c.primary} />
      <rect x="11" y="18" width="2.2" height="2.2" fill={c.deep} />
      <rect x="15" y="18" width="2.2" height="2.2" fill={c.deep} />
      <rect x="19" y="18" width="2.2" height="2.2" fill={c.deep} />
      <path d="M22 7.5 c1 -1 2 -1 3 -0.5" {...stroke(c.secondary, 1.2)} />
    </>
  ),
  tools: (c) => (
    <>
      <path d="M10 22 l8 -8" {...stroke(c.deep, 2.4)} />
      <path d="M17 10.5 a4 4 0 0 0 5 5 l-1.8 -0.2 l-2.8 -2.8Z" fill={c.primary} />
      <circle cx="20" cy="12" r="3.4" {...stroke(c.primary, 2)} />
      <circle cx="10.5" cy="21.5" r="1.3" fill={c.secondary} />
    </>
  ),
  game: (c) => (
    <>
      <path d="M10.5 13 h11 a3.5 3.5 0 0 1 3.3 4.3 l-0.8 3.4 a2 2 0 0 1 -3.4 0.8 l-1.6 -1.8 h-5 l-1.6 1.8 a2 2 0 0 1 -3.4 -0.8 l-0.8 -3.4 a3.5 3.5 0 0 1 3.3 -4.3Z" fill={c.primary} />
      <path d="M11.8 16.8 h3 M13.3 15.3 v3" {...stroke(c.deep, 1.3)} />
      <circle cx="19.5" cy="16" r="1" fill={c.deep} />
      <circle cx="21" cy="17.8" r="1" fill={c.secondary} />
    </>
  ),
  target: (c) => (
    <>
      <circle cx="16" cy="16" r="7" fill={c.primary} />
      <circle cx="16" cy="16" r="4.4" fill={c.secondary} />
      <circle cx="16" cy="16" r="2" fill={c.deep} />
      <path d="M16 16 l6.5 -6.5" {...stroke(c.deep, 1.4)} />
    </>
  ),
  lab: (c) => (
    <>
      <path d="M13.5 8.5 v5.5 l-4.5 7.5 a1.5 1.5 0 0 0 1.3 2.2 h11.4 a1.5 1.5 0 0 0 1.3 -2.2 l-4.5 -7.5 v-5.5" {...stroke(c.deep, 1.4)} />
      <path d="M11.2 18.5 h9.6 l2 3.3 a1 1 0 0 1 -0.9 1.4 h-11.8 a1 1 0 0 1 -0.9 -1.4Z" fill={c.primary} />
      <path d="M12.5 8.5 h7" {...stroke(c.deep, 1.4)} />
    </>
  ),
  money: (c) => (
    <>
      <circle cx="16" cy="16" r="7" fill={c.primary} />
      <circle cx="16" cy="16" r="5.2" {...stroke(c.secondary, 1.1)} />
      <path d="M18 13.5 c-0.5 -0.8 -3.8 -1.2 -3.8 0.7 c0 1.8 4 1 4 2.9 c0 1.9 -3.4 1.6 -4.2 0.6 M16 11.5 v9" {...stroke(c.deep, 1.3)} />
    </>
  ),
  people: (c) => (
    <>
      <circle cx="13" cy="13" r="2.6" fill={c.primary} />
      <path d="M8.5 22 a4.5 4.5 0 0 1 9 0Z" fill={c.primary} />
      <circle cx="19.5" cy="13.8" r="2.2" fill={c.secondary} />
      <path d="M16.5 22 a3.5 4 0 0 1 7 0Z" fill={c.deep} />
    </>
  ),
  growth: (c) => (
    <>
      <path d="M16 23 v-8" {...stroke(c.deep, 1.6)} />
      <path d="M16 16 c-5 0 -6.5 -3 -6.5 -5.5 c4 0 6.5 1.5 6.5 5.5Z" fill={c.primary} />
      <path d="M16 14.5 c4.5 0 6 -2.5 6 -5 c-3.5 0 -6 1.3 -6 5Z" fill={c.secondary} />
      <path d="M11 23 h10" {...stroke(c.deep, 1.4)} />
    </>
  ),
  idea: (c) => (
    <>
      <path d="M16 8.5 a5.5 5.5 0 0 1 3.3 9.9 v1.6 h-6.6 v-1.6 a5.5 5.5 0 0 1 3.3 -9.9Z" fill={c.primary} />
      <path d="M13.3 21.5 h5.4 M14 23.5 h4" {...stroke(c.deep, 1.4)} />
      <path d="M16 17.5 v-3.5 l-1.5 -1.5 M16 14 l1.5 -1.5" {...stroke(c.secondary, 1.1)} />
    </>
  ),
  calendar: (c) => (
    <>
      <rect x="9" y="10" width="14" height="13" rx="2" fill={c.primary} />
      <rect x="9" y="10" width="14" height="4" rx="1.5" fill={c.deep} />
      <path d="M12.5 8.5 v3 M19.5 8.5 v3" {...stroke(c.deep, 1.5)} />
      <rect x="12" y="16.5" width="2.5" height="2.2" rx="0.5" fill={c.secondary} />
      <rect x="17" y="16.5" width="2.5" height="2.2" rx="0.5" fill={c.deep} />
    </>
  ),
  puzzle: (c) => (
    <>
      <path d="M9.5 12.5 h4 a2 2 0 1 1 4 0 h4 v4 a2 2 0 1 1 0 4 v3 h-12 v-3 a2 2 0 1 0 0 -4Z" fill={c.primary} />
      <path d="M15.5 16 v7.5" {...stroke(c.deep, 1.1)} />
      <circle cx="12.3" cy="19.6" r="1" fill={c.secondary} />
    </>
  ),
  code: (c) => (
    <>
      <rect x="8.5" y="10" width="15" height="12" rx="2" fill={c.primary} />
      <path d="M13.5 13.5 l-2.5 2.5 l2.5 2.5 M18.5 13.5 l2.5 2.5 l-2.5 2.5" {...stroke(c.deep, 1.5)} />
      <path d="M16.8 13 l-1.6 6" {...stroke(c.secondary, 1.2)} />
    </>
  ),
  writing: (c) => (
    <>
      <rect x="10" y="9" width="12" height="14.5" rx="1.8" fill={c.primary} />
      <path d="M12.8 13 h6.4 M12.8 16 h6.4 M12.8 19 h4" {...stroke(c.deep, 1.3)} />
      <path d="M20.5 21 l3.5 -3.5" {...stroke(c.secondary, 1.8)} />
    </>
  ),
};

/** The picture for an entry (its date) or a review (its period and key); `class` names the place. */
export function DiaryIcon(props: { item: DiaryContent & { date?: string; period?: string; key?: string }; review?: boolean; class?: string }) {
  const look = () => {
    const { kind, hue } = iconKind(iconSeed(props.item, props.review === true));
    return { kind, colours: iconColours(hue) };
  };
  return (
    <svg
      class={`diary-log-icon ${props.class ?? ""}`}
      viewBox="0 0 32 32"
      aria-hidden="true"
      data-kind={look().kind}
    >
      <rect x="3.5" y="3.5" width="25" height="25" rx="8" class="diary-log-icon-tile" />
      <circle cx="10" cy="10" r="5.5" fill={look().colours.veil} />
      {MOTIFS[look().kind](look().colours)}
    </svg>
  );
}
