import { ComingSoon } from "../main/frame/facade";

export function TodoPane() {
  return <ComingSoon textKey="coming.todo" />;
}

export function MemoPane() {
  return <ComingSoon textKey="coming.memo" />;
}

export function DiaryPane() {
  return <ComingSoon textKey="coming.diary" />;
}

export function ItemPane() {
  return <ComingSoon textKey="coming.detail" />;
}
